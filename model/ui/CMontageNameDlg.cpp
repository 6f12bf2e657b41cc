#include "model/ui/CMontageNameDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CMontageNameDlg::CMontageNameDlg(QWidget* parent)
    : CModelDialog(IDD, 0, parent),
      m_label(Named(new QLabel(this), IDC_LABEL)),
      m_text(Named(new QLineEdit(this), IDC_TEXT))
{
    m_label->setBuddy(m_text);
    m_text->setMinimumWidth(240);
    // OK is offered only while there is an answer.
    connect(m_text, &QLineEdit::textChanged, this,
            [this](const QString& text) { OkButton()->setEnabled(!text.isEmpty()); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_text);
    layout->addLayout(MakeButtonRow());
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CMontageNameDlg::OnInitDialog()
{
    setWindowTitle(m_strCaption);
    m_label->setText(m_strLabel);
    m_text->setText(m_strText);
    OkButton()->setEnabled(!m_strText.isEmpty());
}

void CMontageNameDlg::accept()
{
    // Return in the edit reaches here too, also while OK is greyed.
    if (m_text->text().isEmpty())
        return;
    m_strText = m_text->text();
    CModelDialog::accept();
}
