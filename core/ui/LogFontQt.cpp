/*
 * Copies a font field by field between the stored LogFont record and QFont. Both directions use
 * the same pitch and quality constants and the same family table, so a value added there is
 * understood both ways. Only fromQFont needs a resolution, for fonts sized in points; it falls
 * back on the stored screen value, which UpdateScreenLogPixels sets.
 */
#include "core/ui/LogFontQt.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {

constexpr BYTE kFixedPitch = 1;
constexpr BYTE kNonAntialiased = 3;
constexpr BYTE kAntialiased = 4;

// The font family bits (high nibble) and Qt's style hints.
constexpr struct
{
    BYTE family;
    QFont::StyleHint hint;
} kFamilies[] = {
    {0x10, QFont::Serif}, {0x20, QFont::SansSerif}, {0x30, QFont::TypeWriter},
    {0x40, QFont::Cursive}, {0x50, QFont::Decorative},
};

} // namespace

QFont toQFont(const LogFont& lf)
{
    QFont font(lf.FaceName());
    // The sign is dropped: -12 and 12 both give 12 pixels.
    if (lf.lfHeight != 0)
        font.setPixelSize(std::abs(int(lf.lfHeight)));
    // A weight of 0 or less keeps QFont's default. Others are held within 1 to 1000, the range Qt
    // accepts.
    if (lf.lfWeight > 0)
        font.setWeight(QFont::Weight(std::clamp(int(lf.lfWeight), 1, 1000)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    // The low two bits hold the pitch and the high nibble the family, hence the two masks.
    font.setFixedPitch((lf.lfPitchAndFamily & 0x3) == kFixedPitch);
    for (const auto& f : kFamilies)
        if ((lf.lfPitchAndFamily & 0xf0) == f.family)
            font.setStyleHint(f.hint);
    if (lf.lfQuality == kAntialiased)
        font.setStyleStrategy(QFont::PreferAntialias);
    else if (lf.lfQuality == kNonAntialiased)
        font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

LogFont fromQFont(const QFont& font, int dpiY)
{
    LogFont lf;
    if (dpiY <= 0)
        dpiY = ScreenLogPixelsY();
    // pixelSize() is -1 for a font sized in points, which is then converted: 9 points at 96 dpi
    // are 9 * 96 / 72 = 12 pixels, stored as -12.
    if (font.pixelSize() > 0)
        lf.lfHeight = -font.pixelSize();
    else
        lf.lfHeight = -LONG(std::lround(font.pointSizeF() * dpiY / 72.0));
    lf.lfWeight = font.weight();
    lf.lfItalic = font.italic() ? 1 : 0;
    lf.lfUnderline = font.underline() ? 1 : 0;
    lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
    lf.lfCharSet = 1;
    if (font.fixedPitch())
        lf.lfPitchAndFamily |= kFixedPitch;
    for (const auto& f : kFamilies)
        if (font.styleHint() == f.hint)
            lf.lfPitchAndFamily |= f.family;
    if (font.styleStrategy() & QFont::PreferAntialias)
        lf.lfQuality = kAntialiased;
    else if (font.styleStrategy() & QFont::NoAntialias)
        lf.lfQuality = kNonAntialiased;
    lf.SetFaceName(font.family());
    return lf;
}

void UpdateScreenLogPixels()
{
    // Without a primary screen the stored resolution stays as it was.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        SetScreenLogPixelsY(qRound(screen->logicalDotsPerInchY()));
}
