/*
 * Turns edits in the controls into a modified flag, passing values both ways through the derived
 * page's DoDataExchange.
 */
#include "shell/ui/CPropertyPage.h"

CPropertyPage::CPropertyPage(int templateId, QString caption, QWidget* parent)
    : QWidget(parent), m_nTemplateId(templateId), m_strCaption(std::move(caption))
{
    setObjectName(QString::number(templateId));
}

void CPropertyPage::EnsureInitialized()
{
    if (m_bInitialized)
        return;
    // Set first, so a nested call during OnInitDialog returns at once.
    m_bInitialized = true;
    OnInitDialog();
}

void CPropertyPage::OnInitDialog()
{
    UpdateData(false);
}

bool CPropertyPage::UpdateData(bool saveAndValidate)
{
    CDataExchange dx;
    dx.m_bSaveAndValidate = saveAndValidate;
    return DoDataExchange(dx);
}

void CPropertyPage::SetModified(bool modified)
{
    if (modified == m_bModified)
        return;
    m_bModified = modified;
    Q_EMIT modifiedChanged(modified);
}

// Stores no values itself, only clears the flag.
bool CPropertyPage::OnApply()
{
    SetModified(false);
    return true;
}

void CPropertyPage::OnChange()
{
    // A refused value leaves the modified flag as it was.
    if (UpdateData(true))
        SetModified(IsChanged());
}
