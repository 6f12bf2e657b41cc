/*
 * Wraps the shortcut tables' page as a property page: its changed signal sets m_bChanged, which
 * Apply clears once the wrapped page has taken its own Apply.
 */
#include "shell/ui/CCustKeysPage.h"

#include "core/strings/StringTable.h"
#include "shell/ui/CDlgCustomKeys.h"
#include "shell/ui/SettingsStrings.h"

#include <QVBoxLayout>

CCustKeysPage::CCustKeysPage(CDlgCustomKeys* keys, QWidget* parent)
    : CPropertyPage(CDlgCustomKeys::IDD, LoadStr(IDS_PAGE_HOT_KEYS), parent), m_keys(keys)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    keys->setParent(this);
    layout->addWidget(keys);
    connect(keys, &CDlgCustomKeys::changed, this, [this] {
        m_bChanged = true;
        OnChange();
    });
}

bool CCustKeysPage::OnApply()
{
    // A refusal leaves m_bChanged set, so the next Apply tries again.
    if (m_bChanged && !m_keys->OnApply())
        return false;
    m_bChanged = false;
    return CPropertyPage::OnApply();
}

void CCustKeysPage::OnCancel()
{
    m_keys->OnCancel();
}
