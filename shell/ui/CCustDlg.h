#pragma once
// The settings of the workstation: a sheet whose pages stand in a fixed tab
// order (print, view, save, hardware, hot keys, video, tables, spectral;
// pages not part of the build are left out). It opens on the page asked
// for, or on the one used last ("Main"/"CustPageID"); closing it with OK or
// Cancel remembers the page shown.

#include "platform/WinTypes.h"
#include "shell/ui/CPropertySheet.h"

#include <vector>

class CCustDlg : public CPropertySheet
{
    Q_OBJECT
public:
    static constexpr UINT IDS_CAPTION = 2649;
    // The pages' dialog template ids, which name them as start pages.
    static constexpr int IDD_PRINT = 261;
    static constexpr int IDD_VIEW = 263;
    static constexpr int IDD_SAVE = 264;
    static constexpr int IDD_HARDWARE = 285;
    static constexpr int IDD_HOT_KEYS = 135;
    static constexpr int IDD_VIDEO = 30751;
    static constexpr int IDD_TABLES = 320;
    static constexpr int IDD_SPECTRAL = 341;
    /// The tab order.
    static constexpr int kTabOrder[] = {IDD_PRINT, IDD_VIEW, IDD_SAVE, IDD_HARDWARE,
                                        IDD_HOT_KEYS, IDD_VIDEO, IDD_TABLES, IDD_SPECTRAL};

    /// \a startPage: the template id of the page to show first; -1: the
    /// one used last. The sheet takes \a pages, which it puts in tab order.
    CCustDlg(int startPage, std::vector<CPropertyPage*> pages, QWidget* parent = nullptr);

    /// The page shown first: the first in tab order whose id is the start
    /// page, else the first.
    int GetStartPage() const { return m_nStartPage; }

    /// The page remembered from the last opening.
    static int StoredStartPage();

protected:
    void OnClosing(bool ok) override;

private:
    int m_nStartPage;
};
