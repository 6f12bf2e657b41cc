/*
 * Keeps the page setup between runs: the constructor fills every layout with the built-in values,
 * LoadPageSetup replaces them from the profile and SavePageSetup writes them back. The switches
 * shared by all layouts sit in one section, the rest in one section per layout index. Load and
 * save must use the same section and key names, or a stored value no longer reaches its field.
 */
#include "print/CPageSetup.h"

#include "core/settings/Profile.h"

namespace {

const QString kCommon = QStringLiteral("PageSetup");

// The index is part of the stored name, so layout 2 lives in "PageSetup2"; renumbering the layouts
// would hand stored values to the wrong ones.
QString LayoutSection(int i)
{
    return QStringLiteral("PageSetup%1").arg(i);
}

} // namespace

CPageSetup::CPageSetup()
{
    m_rcMargins.fill(CRect(kDefaultMargin, kDefaultMargin, kDefaultMargin, kDefaultMargin));
    m_strFooter.fill(kDefaultFooter);
    m_strHeader.fill(kDefaultHeader);
    // An array of int has no value of its own until it is filled, so this line must stay even if
    // loading usually follows.
    m_bLandscape.fill(1);
}

void CPageSetup::LoadPageSetup()
{
    // A fresh object supplies the fallbacks, so a key missing from the profile puts its switch
    // back to the built-in value instead of leaving what this object held.
    const CPageSetup defaults;
    m_bBkEnable = GetProfileInt(kCommon, QStringLiteral("BkEnable"), defaults.m_bBkEnable);
    m_nLineWidth = GetProfileInt(kCommon, QStringLiteral("LineWidth"), defaults.m_nLineWidth);
    m_bExtandToPage = GetProfileInt(kCommon, QStringLiteral("ExtandToPage"), defaults.m_bExtandToPage);
    m_bBlackAndWhite = GetProfileInt(kCommon, QStringLiteral("BlackAndWhite"), defaults.m_bBlackAndWhite);
    for (int i = 0; i < kLayouts; ++i) {
        const QString s = LayoutSection(i);
        CRect& r = m_rcMargins[size_t(i)];
        // Margins are taken as stored, in millimetres and unchecked; GetPrintRect bounds them when
        // the page rectangle is worked out.
        r.left = GetProfileInt(s, QStringLiteral("RectLeft"), kDefaultMargin);
        r.top = GetProfileInt(s, QStringLiteral("RectTop"), kDefaultMargin);
        r.right = GetProfileInt(s, QStringLiteral("RectRight"), kDefaultMargin);
        r.bottom = GetProfileInt(s, QStringLiteral("RecBottom"), kDefaultMargin);
        m_strFooter[size_t(i)] = GetProfileString(s, QStringLiteral("Footer"), kDefaultFooter);
        m_strHeader[size_t(i)] = GetProfileString(s, QStringLiteral("Header"), kDefaultHeader);
        m_bLandscape[size_t(i)] = GetProfileInt(s, QStringLiteral("Landscape"), 1);
    }
}

void CPageSetup::SavePageSetup() const
{
    WriteProfileInt(kCommon, QStringLiteral("BkEnable"), m_bBkEnable);
    WriteProfileInt(kCommon, QStringLiteral("LineWidth"), m_nLineWidth);
    WriteProfileInt(kCommon, QStringLiteral("ExtandToPage"), m_bExtandToPage);
    WriteProfileInt(kCommon, QStringLiteral("BlackAndWhite"), m_bBlackAndWhite);
    for (int i = 0; i < kLayouts; ++i) {
        const QString s = LayoutSection(i);
        const CRect& r = m_rcMargins[size_t(i)];
        WriteProfileInt(s, QStringLiteral("RectLeft"), r.left);
        WriteProfileInt(s, QStringLiteral("RectTop"), r.top);
        WriteProfileInt(s, QStringLiteral("RectRight"), r.right);
        WriteProfileInt(s, QStringLiteral("RecBottom"), r.bottom);
        WriteProfileString(s, QStringLiteral("Footer"), m_strFooter[size_t(i)]);
        WriteProfileString(s, QStringLiteral("Header"), m_strHeader[size_t(i)]);
        WriteProfileInt(s, QStringLiteral("Landscape"), m_bLandscape[size_t(i)]);
    }
}

// The arrays compare element by element, so a difference in a layout that is not in use counts
// too. A new field has to be added here as well as to loading and saving.
bool CPageSetup::ComparePageSetup(const CPageSetup& a, const CPageSetup& b)
{
    return a.m_bBkEnable == b.m_bBkEnable && a.m_nLineWidth == b.m_nLineWidth
           && a.m_bExtandToPage == b.m_bExtandToPage && a.m_bBlackAndWhite == b.m_bBlackAndWhite
           && a.m_rcMargins == b.m_rcMargins && a.m_strFooter == b.m_strFooter
           && a.m_strHeader == b.m_strHeader && a.m_bLandscape == b.m_bLandscape;
}

// Analysis types and layouts are numbered differently: type 1 prints with layout 2 and type 2 with
// layout 1, so a type must not be used as a layout index directly.
int CPageSetup::LayoutOfAnalysis(int type)
{
    switch (type) {
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
        return 3;
    default:
        return 0;
    }
}
