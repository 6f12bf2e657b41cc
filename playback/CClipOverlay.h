#pragma once
// One positioned element of a clip frame: the picture, the EEG, the time,
// a title, the end card or the logo. It keeps its rectangle in frame
// pixels, its font, colours and show flag, and draws itself through a
// surface of its own that is blended onto the frame.

#include "core/drawing/CDibDC.h"
#include "core/settings/LogFont.h"
#include "platform/WinTypes.h"

#include <QFont>
#include <QString>

#include <memory>

class CEmfImage;
class CRegistryKey;

class CClipOverlay
{
public:
    /// The smallest font height a fitted text gets.
    static constexpr int kMinFitHeight = 8;
    /// The first height a fit tries.
    static constexpr int kFirstFitHeight = 10;

    CClipOverlay();
    ~CClipOverlay();
    CClipOverlay(const CClipOverlay&) = delete;
    CClipOverlay& operator=(const CClipOverlay&) = delete;

    /// Makes m_font from m_lf.
    void RecreateFont();
    /// Gives the font the largest height at which the text, wrapped at
    /// word boundaries and centred in the rectangle's width, ends strictly
    /// above the rectangle's bottom; kMinFitHeight when not even
    /// kFirstFitHeight fits.
    void FitText();
    /// Blends the overlay onto \a target at its rectangle with \a alpha
    /// (clamped to 0..255); nothing unless shown. Fits the font first when
    /// it is not fitted.
    void Draw(CDibDC& target, int alpha);

    /// Reads the subkey \a name of \a section, the current fields serving
    /// as defaults, and recreates the font.
    void Load(const CRegistryKey& section, const QString& name);
    void Save(const CRegistryKey& section, const QString& name) const;

    CRect m_rc{10, 10, 300, 150};
    int m_nType = 0;
    LogFont m_lf;
    QFont m_font;
    QString m_strText;
    std::unique_ptr<CEmfImage> m_pPicture; // drawn instead of the text
    COLORREF m_clrText = RGB(255, 255, 0);
    COLORREF m_clrBack = RGB(0, 128, 0);
    int m_bFitted = 0;
    int m_bShow = 0;
    CDibDC m_Surface;

private:
    // The height of the text wrapped into \a width in \a font.
    int MeasureText(const QFont& font, int width) const;
};
