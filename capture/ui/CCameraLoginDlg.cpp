/*
 * Carries a login between the public members and two line edits: showing the dialog copies the
 * members into the boxes, and accept() copies the boxes back before the dialog closes.
 */
#include "capture/ui/CCameraLoginDlg.h"

#include "capture/ui/VideoDialogStrings.h"
#include "core/strings/StringTable.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

CCameraLoginDlg::CCameraLoginDlg(QWidget* parent)
    : QDialog(parent), m_userEdit(new QLineEdit(this)), m_passwordEdit(new QLineEdit(this))
{
    setWindowTitle(LoadStr(IDS_CAMERA_LOGIN));
    m_userEdit->setObjectName(QStringLiteral("321"));
    m_passwordEdit->setObjectName(QStringLiteral("322"));
    auto* form = new QFormLayout(this);
    form->addRow(LoadStr(IDS_USER_NAME), m_userEdit);
    form->addRow(LoadStr(IDS_PASSWORD), m_passwordEdit);
    form->addRow(MakeOkCancel(this));
}

// Loading here rather than in the constructor lets the caller set the members on the finished
// object.
void CCameraLoginDlg::showEvent(QShowEvent* event)
{
    m_userEdit->setText(m_UserName);
    m_passwordEdit->setText(m_Password);
    QDialog::showEvent(event);
}

void CCameraLoginDlg::accept()
{
    m_UserName = m_userEdit->text();
    m_Password = m_passwordEdit->text();
    QDialog::accept();
}
