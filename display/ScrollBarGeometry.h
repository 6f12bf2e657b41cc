#pragma once
// Where the parts of the view's scroll bar lie: two arrow buttons of the
// system's arrow width at the ends, the track between them, the thumb on
// the track (never shorter than half an arrow) and the page areas beside
// it; and where an event mark of the track goes. Positions are 64-bit
// throughout, so a mark at the end of a long record lands at the end of
// the track.

#include "platform/WinTypes.h"

/// The scroll state the owner gives the bar; only these four are used.
struct CScrollInfo {
    int nMin = 0;
    int nMax = 0;
    int nPage = 0;
    int nPos = 0;
};

namespace ScrollBarGeometry {

enum Part : int {
    LeftArrow = 0,
    RightArrow = 1,
    Thumb = 2,
    Track = 3,
    PageLeft = 4,
    PageRight = 5,
};

/// The part's rectangle in the bar's client rectangle \a client, with
/// arrows \a arrow pixels wide. When the page covers the whole range the
/// thumb fills the track; a position past the end keeps the thumb on the
/// track.
CRect PartRect(int part, const CRect& client, int arrow, const CScrollInfo& info);
/// The x of a mark at scroll position \a position.
int MarkX(int position, const CRect& client, int arrow, const CScrollInfo& info);
/// The scroll position of a thumb dragged to \a offset pixels from the
/// track's left edge (clamped to the track).
int DragPosition(int offset, const CRect& client, int arrow, const CScrollInfo& info);

} // namespace ScrollBarGeometry
