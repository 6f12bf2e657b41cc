#pragma once
// The hot-keys page of the settings sheet: the shortcut tables' page as a
// property page.

#include "shell/ui/CPropertyPage.h"

class CDlgCustomKeys;

class CCustKeysPage : public CPropertyPage
{
    Q_OBJECT
public:
    /// Takes \a keys.
    explicit CCustKeysPage(CDlgCustomKeys* keys, QWidget* parent = nullptr);

    bool OnApply() override;
    void OnCancel() override;
    CDlgCustomKeys* GetKeys() const { return m_keys; }

protected:
    bool DoDataExchange(const CDataExchange&) override { return true; }
    bool IsChanged() const override { return m_bChanged; }

private:
    CDlgCustomKeys* m_keys;
    bool m_bChanged = false;
};
