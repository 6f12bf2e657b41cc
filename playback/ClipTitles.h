#pragma once
// When the titles of a clip frame show and how strongly: the start title,
// the title of a nearby event, the name of the interval the frame lies in,
// and the end card of the last second. Alphas run 0 (invisible) to 255;
// -1 means the title is not drawn at all. Positions and lengths are stream
// units (100 ns) from the clip's start.

#include "platform/COleDateTime.h"
#include "platform/WinTypes.h"

#include <QString>

#include <vector>

/// An event as the clip export sees it: its time and the text shown.
struct ClipEventMark
{
    COleDateTime time;
    QString text;
};

/// A named interval as the clip export sees it: from its first begin to
/// its last end.
struct ClipIntervalMark
{
    QString name;
    COleDateTime begin;
    COleDateTime end;
};

struct ClipTitle
{
    bool found = false;
    QString text;
    int alpha = 0;
};

namespace ClipTitles {

/// The start title at clip \a position, shown for \a seconds: full until
/// 0.5 s before its end, then fading out; -1 from its end on.
int StartTitleAlpha(LONGLONG position, double seconds);
/// The end card at \a position of a clip of \a total: -1 before the last
/// second, 0 until 0.46 s before the end, then fading in from 40 to full
/// at 0.04 s before it.
int EndCardAlpha(LONGLONG position, LONGLONG total);
/// An event title \a distance seconds from its event: full within 0.5 s,
/// fading out toward 1 s.
int EventTitleAlpha(double distance);
/// An interval title \a a seconds after the interval's begin and \a b
/// before its end: fading in over its first 0.5 s, out over its last.
int IntervalTitleAlpha(double a, double b);

/// The text of the event nearest to \a time among those less than 1 s
/// away (the first of equally near ones), with its alpha.
ClipTitle FindEventTitle(const std::vector<ClipEventMark>& events, const COleDateTime& time);
/// The name of the first interval that holds \a time strictly, with its
/// alpha.
ClipTitle FindIntervalTitle(const std::vector<ClipIntervalMark>& intervals,
                            const COleDateTime& time);

} // namespace ClipTitles
