#pragma once
// The page layouts of all printing: common switches, and per layout (0
// encephalograms, 1 maps, 2 spectra, 3 rhythm values, 4 spare) the margins
// in millimetres from the paper's edges, the header and footer templates
// and the orientation. Kept in the sections "PageSetup" and "PageSetup%d".

#include "platform/WinTypes.h"

#include <QString>

#include <array>

class CPageSetup
{
public:
    static constexpr int kLayouts = 5;
    static constexpr int kDefaultMargin = 20; // mm
    static inline const QString kDefaultFooter = QStringLiteral("&S &V &F &P");
    static inline const QString kDefaultHeader = QStringLiteral("&T &D");

    int m_bBkEnable = 0;
    int m_nLineWidth = 3;
    int m_bExtandToPage = 1;
    int m_bBlackAndWhite = 1;
    std::array<CRect, kLayouts> m_rcMargins;
    std::array<QString, kLayouts> m_strFooter;
    std::array<QString, kLayouts> m_strHeader;
    std::array<int, kLayouts> m_bLandscape;

    CPageSetup();

    void LoadPageSetup();
    void SavePageSetup() const;
    void CopyPageSetup(const CPageSetup& other) { *this = other; }
    /// Equal when the common switches and every layout's margins, header,
    /// footer and orientation are.
    static bool ComparePageSetup(const CPageSetup& a, const CPageSetup& b);

    /// The layout the analysis prints with for analysis type \a type: 2
    /// spectra, 1 maps, 3 rhythm values, else 0.
    static int LayoutOfAnalysis(int type);
};
