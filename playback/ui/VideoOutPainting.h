#pragma once
// What the player window draws, apart from the window: the picture
// stretched by zoom and pan (through the brightness table when one is
// given), the sound meter, and the sound track.

#include "core/drawing/PictureLut.h"
#include "playback/CVideoOutFrame.h"
#include "playback/PlayerLayout.h"

#include <QImage>
#include <QRect>

#include <vector>

class CDibDC;
class QPainter;

// The shown part of a \a w x \a h top-down BGR picture (rows of \a stride
// bytes) onto \a target, unsmoothed. Only the shown part is converted,
// through \a lut when not null, into \a scratch.
void DrawVideoPicture(QPainter& painter, const QRect& target, const uchar* bgr, int w, int h, int stride,
                      const PlayerLayout::View& view, const PictureLut* lut, QImage& scratch);

// The sound track of \a frames (cache order) around \a centre onto the
// whole of \a surface: a line per picture and columns of the sound's peaks
// per channel (the caller marks the centre over it).
void DrawSoundTrack(CDibDC& surface, const std::vector<CRefPtr<CVideoOutFrame>>& frames,
                    const COleDateTime& centre, quint64 span, int gain);
