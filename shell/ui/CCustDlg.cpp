/*
 * Sorts the given pages by their place in kTabOrder, adds them and picks the one to open on. On
 * closing, the shown page's template id goes to the profile, where the next sheet made with -1
 * finds it.
 */
#include "shell/ui/CCustDlg.h"

#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "shell/ui/CPropertyPage.h"

#include <algorithm>
#include <iterator>

namespace {

const QString kMain = QStringLiteral("Main");
const QString kCustPageID = QStringLiteral("CustPageID");

int TabRank(int templateId)
{
    const auto* at = std::find(std::begin(CCustDlg::kTabOrder), std::end(CCustDlg::kTabOrder), templateId);
    // An id outside the list gets the end position, 8, and so sorts behind the known pages: 261
    // gives 0, 320 gives 6.
    return int(at - std::begin(CCustDlg::kTabOrder));
}

} // namespace

CCustDlg::CCustDlg(int startPage, std::vector<CPropertyPage*> pages, QWidget* parent)
    : CPropertySheet(LoadStr(IDS_CAPTION), parent), m_nStartPage(startPage == -1 ? StoredStartPage() : startPage)
{
    std::stable_sort(pages.begin(), pages.end(), [](const CPropertyPage* a, const CPropertyPage* b) {
        return TabRank(a->GetTemplateId()) < TabRank(b->GetTemplateId());
    });
    int active = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        AddPage(pages[i]);
        if (pages[i]->GetTemplateId() == m_nStartPage && active == 0)
            active = int(i);
    }
    if (GetPageCount() > 0)
        SetActivePage(active);
}

int CCustDlg::StoredStartPage()
{
    // With nothing stored this is 0, an id not in kTabOrder.
    return GetProfileInt(kMain, kCustPageID, 0);
}

void CCustDlg::OnClosing(bool)
{
    if (CPropertyPage* page = GetActivePage()) {
        m_nStartPage = page->GetTemplateId();
        WriteProfileInt(kMain, kCustPageID, m_nStartPage);
    }
}
