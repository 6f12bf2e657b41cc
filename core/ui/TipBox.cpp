/*
 * Measures, places and paints a small box of text lines. Nothing is kept between calls: a caller
 * passes the same metrics and lines to Size and Paint, and both use the same margins, so the text
 * fits the box.
 */
#include "core/ui/TipBox.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace {

// A one-pixel border, then three pixels across and two down.
constexpr int kMarginX = 1 + 3;
constexpr int kMarginY = 1 + 2;

} // namespace

namespace tipbox {

QSize Size(const QFontMetrics& metrics, const QStringList& lines)
{
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    // Two lines, the wider 50 pixels, at a line height of 14 give 50 + 8 = 58 by 6 + 28 = 34.
    return QSize(width + 2 * kMarginX, 2 * kMarginY + int(lines.size()) * metrics.height());
}

QRect Place(QSize size, QPoint at, int flags)
{
    // Each axis is centred on the point unless a flag says otherwise; right wins over left and
    // bottom over top. A 58 by 34 box at (100, 100) with kBottomAtY starts at (71, 66).
    int left = at.x() - size.width() / 2;
    if (flags & kRightAtX)
        left = at.x() - size.width();
    else if (flags & kLeftAtX)
        left = at.x();
    int top = at.y() - size.height() / 2;
    if (flags & kBottomAtY)
        top = at.y() - size.height();
    else if (flags & kTopAtY)
        top = at.y();
    return QRect(QPoint(left, top), size);
}

void Paint(QPainter& painter, const QRect& box, const QPalette& palette, const QFontMetrics& metrics,
           const QStringList& lines)
{
    // The order makes the border: the light fill stays visible as a one-pixel frame around the
    // inner fill, then the black lines cover its bottom and right sides.
    painter.fillRect(box, palette.color(QPalette::Light));
    painter.fillRect(box.adjusted(1, 1, -1, -1), palette.color(QPalette::ToolTipBase));
    painter.setPen(Qt::black);
    painter.drawLine(box.bottomLeft(), box.bottomRight());
    painter.drawLine(box.bottomRight(), box.topRight());
    painter.setPen(palette.color(QPalette::ToolTipText));
    const int lineHeight = metrics.height();
    for (int i = 0; i < int(lines.size()); ++i)
        painter.drawText(QRect(box.left() + kMarginX, box.top() + kMarginY + i * lineHeight, box.width(), lineHeight),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, lines[i]);
}

} // namespace tipbox
