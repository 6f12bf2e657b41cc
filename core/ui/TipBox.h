#pragma once
// The box of a tip or a hint: lines of text in the status-bar font, framed
// in the tool tips' colours with a shadow line along the bottom and right.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

class QFontMetrics;
class QPainter;
class QPalette;

namespace tipbox {

// Where Place puts the box: its left (1) or right (2) edge at x, else
// centred; its top (4) or bottom (8) at y, else centred.
inline constexpr int kLeftAtX = 1;
inline constexpr int kRightAtX = 2;
inline constexpr int kTopAtY = 4;
inline constexpr int kBottomAtY = 8;

// The widest line and the lines' heights, with the margins.
QSize Size(const QFontMetrics& metrics, const QStringList& lines);
// The box of \a size at \a at by \a flags.
QRect Place(QSize size, QPoint at, int flags);
// Frame, face and lines over the whole of \a box.
void Paint(QPainter& painter, const QRect& box, const QPalette& palette,
           const QFontMetrics& metrics, const QStringList& lines);

} // namespace tipbox
