#include "model/ui/CModelDialog.h"

#include "core/strings/StringTable.h"
#include "model/ui/DialogRunner.h"
#include "model/ui/ModelDialogStrings.h"

#include <QHBoxLayout>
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

QHBoxLayout* CModelDialog::MakeButtonRow() const
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_ok);
    row->addWidget(m_cancel);
    return row;
}

void CModelDialog::SetTabOrder(std::initializer_list<QWidget*> widgets)
{
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        if (previous)
            setTabOrder(previous, widget);
        previous = widget;
    }
}

void CModelDialog::setVisible(bool visible)
{
    // Before the first showing, so that what it makes shows with the dialog.
    if (visible && !m_initialised) {
        m_initialised = true;
        OnInitDialog();
        // The buttons are made first, so they head the focus chain: the
        // dialog opens on its first field instead.
        for (QWidget* w = nextInFocusChain(); !focusWidget() && w && w != this;
             w = w->nextInFocusChain()) {
            if (w != m_ok && w != m_cancel && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled()
                && !w->isHidden())
                w->setFocus();
        }
    }
    QDialog::setVisible(visible);
}
