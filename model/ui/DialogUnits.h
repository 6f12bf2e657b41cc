#pragma once
// Dialog units: layouts given in them scale with the dialog's font. One
// horizontal unit is a quarter of the font's average character width, one
// vertical unit an eighth of its height (the font's base units).

#include "platform/WinTypes.h"

#include <QRect>
#include <QSize>

class QFont;

class DialogUnits
{
public:
    /// Base units measured on \a font.
    explicit DialogUnits(const QFont& font);
    /// Base units given in pixels (for tests and fixed layouts).
    DialogUnits(int baseX, int baseY) : m_baseX(baseX), m_baseY(baseY) {}

    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }

    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;
    /// The rectangle in pixels; right and bottom stay exclusive.
    QRect MapDialogRect(const CRect& units) const;
    QSize MapDialogSize(const CSize& units) const;

private:
    int m_baseX;
    int m_baseY;
};
