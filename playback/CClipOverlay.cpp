/*
 * Draws one element of a clip frame on a surface of its own and blends it onto the target, so that
 * a fade needs a single alpha for the whole element. m_lf is the stored description of the font
 * and m_font is made from it, so a change to m_lf shows after RecreateFont. Code that changes the
 * rectangle, text or font clears m_bFitted, and the next Draw then runs FitText before it paints.
 * Load and Save exchange the fields with a registry subkey.
 */
#include "playback/CClipOverlay.h"

#include "core/drawing/CEmfImage.h"
#include "core/settings/CRegistryKey.h"
#include "core/ui/LogFontQt.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kTextFlags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap;
constexpr COLORREF kPictureBack = RGB(59, 55, 52);

} // namespace

CClipOverlay::CClipOverlay()
{
    m_lf.lfHeight = 10;
    m_lf.SetFaceName(QStringLiteral("Arial"));
    RecreateFont();
}

CClipOverlay::~CClipOverlay() = default;

void CClipOverlay::RecreateFont()
{
    m_font = toQFont(m_lf);
}

int CClipOverlay::MeasureText(const QFont& font, int width) const
{
    // The rectangle is practically bottomless, so the width alone decides where lines break, and
    // without vertical centring the text starts at its top. A width below 1 is measured as 1.
    const QFontMetrics metrics(font);
    return metrics.boundingRect(QRect(0, 0, std::max(width, 1), 0x3FFFFFFF), kTextFlags & ~Qt::AlignVCenter,
                                m_strText)
        .height();
}

void CClipOverlay::FitText()
{
    // Tries the heights from kFirstFitHeight to one below the rectangle's and keeps the last that
    // fits. In a rectangle 31 high these are 10 to 30; if 20 fits, 21 does not and 22 does, the
    // result is 22.
    m_Surface.EnsureSize(std::max(m_rc.Width(), 1), std::max(m_rc.Height(), 1));
    if (!m_strText.isEmpty()) {
        // Wrapping makes the height jump, so every height up to the
        // rectangle's is tried rather than stopping at the first misfit.
        int best = kMinFitHeight;
        QFont font = toQFont(m_lf);
        for (int height = kFirstFitHeight; height < m_rc.Height(); ++height) {
            font.setPixelSize(height);
            if (MeasureText(font, m_rc.Width()) < m_rc.Height())
                best = height;
        }
        m_lf.lfHeight = best;
        RecreateFont();
    }
    // Set for an empty text too, whose font stays as it was; otherwise each Draw would come back
    // here.
    m_bFitted = 1;
}

void CClipOverlay::Draw(CDibDC& target, int alpha)
{
    alpha = std::clamp(alpha, 0, 255);
    if (!m_bShow || m_rc.IsRectEmpty())
        return;
    if (!m_bFitted)
        FitText();
    const int w = m_rc.Width();
    const int h = m_rc.Height();
    m_Surface.EnsureSize(w, h);
    if (m_pPicture) {
        m_Surface.FillAlpha(0, 0, w, h, kPictureBack, 255);
        const int side = std::min(w, h);
        // The picture keeps its proportions in the largest centred square. For 800 x 601 the side
        // is 601 and the square runs from x = 99 to 700, with the back colour on both sides.
        const CRect square((w - side) / 2, (h - side) / 2, (w - side) / 2 + side, (h - side) / 2 + side);
        m_Surface.PlayMetaFile(m_pPicture->GetHandle(), square);
    } else {
        m_Surface.FillAlpha(0, 0, w, h, m_clrBack, 255);
        if (QPainter* painter = m_Surface.GetPainter()) {
            painter->save();
            painter->setFont(m_font);
            painter->setPen(ToQColor(m_clrText));
            painter->drawText(QRect(0, 0, w, h), kTextFlags, m_strText);
            painter->restore();
        }
    }
    // Painter drawing may leave partial alpha on the glyphs' edges.
    m_Surface.SetAlpha(0, 0, w, h, 255);
    m_Surface.BlendTo(target, m_rc.left, m_rc.top, w, h, 0, 0, alpha);
}

void CClipOverlay::Load(const CRegistryKey& section, const QString& name)
{
    // The type is the exception among the defaults: a missing value gives 5, not the current
    // m_nType.
    CRegistryKey key(name, section.GetKey());
    m_rc.left = key.GetInt(QStringLiteral("left"), m_rc.left);
    m_rc.right = key.GetInt(QStringLiteral("right"), m_rc.right);
    m_rc.top = key.GetInt(QStringLiteral("top"), m_rc.top);
    m_rc.bottom = key.GetInt(QStringLiteral("bottom"), m_rc.bottom);
    m_nType = key.GetInt(QStringLiteral("type"), 5);
    m_strText = key.GetString(QStringLiteral("text"), m_strText);
    // The default is a copy, so that it does not change while m_lf is being filled.
    const LogFont current = m_lf;
    key.GetLogFont(m_lf, QStringLiteral("font"), &current);
    m_clrText = COLORREF(key.GetInt(QStringLiteral("color"), int(m_clrText)));
    m_clrBack = COLORREF(key.GetInt(QStringLiteral("bk_color"), int(m_clrBack)));
    m_bShow = key.GetInt(QStringLiteral("bShow"), m_bShow);
    RecreateFont();
    // The rectangle or text may be new, so the stored font height holds only until the next Draw
    // fits a non-empty text.
    m_bFitted = 0;
}

void CClipOverlay::Save(const CRegistryKey& section, const QString& name) const
{
    // The value names must match those in Load. m_bFitted is not stored, since Load clears it.
    CRegistryKey key(name, section.GetKey());
    key.SetInt(QStringLiteral("left"), m_rc.left);
    key.SetInt(QStringLiteral("right"), m_rc.right);
    key.SetInt(QStringLiteral("top"), m_rc.top);
    key.SetInt(QStringLiteral("bottom"), m_rc.bottom);
    key.SetInt(QStringLiteral("type"), m_nType);
    key.SetString(QStringLiteral("text"), m_strText);
    key.SetLogFont(m_lf, QStringLiteral("font"));
    key.SetInt(QStringLiteral("color"), int(m_clrText));
    key.SetInt(QStringLiteral("bk_color"), int(m_clrBack));
    key.SetInt(QStringLiteral("bShow"), m_bShow);
}
