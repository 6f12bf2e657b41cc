#include "model/ui/CModelDialog.h"

#include "core/strings/StringTable.h"
#include "model/ui/DialogRunner.h"
#include "model/ui/ModelDialogStrings.h"

#include <QPushButton>

CModelDialog::CModelDialog(UINT resourceId, UINT captionId, QWidget* parent)
    : QDialog(parent),
      m_ok(new QPushButton(LoadStr(IDS_DLG_OK), this)),
      m_cancel(new QPushButton(LoadStr(IDS_DLG_CANCEL), this))
{
    setObjectName(QString::number(resourceId));
    if (captionId)
        setWindowTitle(LoadStr(captionId));
    Named(m_ok, IDC_OK)->setDefault(true);
    // Return means OK, never Cancel, also while OK is greyed.
    Named(m_cancel, IDC_CANCEL)->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CModelDialog::DoModal()
{
    return RunDialog(*this);
}

void CModelDialog::showEvent(QShowEvent* event)
{
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}
