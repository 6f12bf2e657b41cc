/*
 * Turns dialog units into pixels by two base units, fixed at construction.
 */
#include "model/ui/DialogUnits.h"

#include <QFont>
#include <QFontMetrics>

#include <cmath>

namespace {

// Rounded to the nearest pixel, halves away from zero.
int Scale(int units, int base, int divisor)
{
    return int(std::lround(double(units) * base / divisor));
}

} // namespace

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    // The width over 26 is twice the average of the 52 letters, so adding 1 and halving rounds it:
    // 371 pixels give 14, then 7.
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseX = std::max(1, (letters / 26 + 1) / 2);
    m_baseY = std::max(1, metrics.height());
}

int DialogUnits::ToPixelsX(int units) const
{
    return Scale(units, m_baseX, 4);
}

int DialogUnits::ToPixelsY(int units) const
{
    return Scale(units, m_baseY, 8);
}

QRect DialogUnits::MapDialogRect(const CRect& units) const
{
    // The size comes from the scaled edges, not from a scaled width, so rectangles that touch in
    // units also touch in pixels.
    const int left = ToPixelsX(units.left), top = ToPixelsY(units.top);
    return QRect(left, top, ToPixelsX(units.right) - left, ToPixelsY(units.bottom) - top);
}

QSize DialogUnits::MapDialogSize(const CSize& units) const
{
    return QSize(ToPixelsX(units.cx), ToPixelsY(units.cy));
}
