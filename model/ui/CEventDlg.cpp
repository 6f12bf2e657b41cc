/*
 * Edits an event held as a member: the controls are filled from it at the first showing and
 * written back on OK. The window's place is restored once and saved when the dialog ends.
 */
#include "model/ui/CEventDlg.h"

#include "core/strings/StringTable.h"
#include "core/ui/WindowPlacement.h"
#include "model/ui/ModelDialogStrings.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

CEventDlg::CEventDlg(QWidget* parent)
    : CModelDialog(IDD, IDS_EVENT, parent),
      m_text(Named(new QLineEdit(this), IDC_TEXT)),
      m_comment(Named(new QLineEdit(this), IDC_COMMENT))
{
    m_text->setMinimumWidth(260);
    auto* form = new QFormLayout;
    form->addRow(LoadStr(IDS_EVENT_TEXT), m_text);
    form->addRow(LoadStr(IDS_EVENT_COMMENT), m_comment);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(MakeButtonRow());
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CEventDlg::OnInitDialog()
{
    const bool editable = m_event.IsNotStimulus();
    m_text->setEnabled(editable);
    m_comment->setEnabled(editable);
    m_text->setText(m_event.GetText());
    m_comment->setText(m_event.m_strComment);
}

void CEventDlg::showEvent(QShowEvent* event)
{
    CModelDialog::showEvent(event);
    // After the dialog has its size and default place.
    if (!m_placed) {
        // Set once, so that a later showing does not pull the window back from where the user
        // moved it.
        m_placed = true;
        RestoreWindowPlacement(this, kPlacementSection, true);
    }
}

void CEventDlg::accept()
{
    // OK on a stimulus event closes the dialog but leaves the event as it was.
    if (m_event.IsNotStimulus()) {
        m_event.m_strLabel = m_text->text();
        m_event.m_strComment = m_comment->text();
    }
    CModelDialog::accept();
}

void CEventDlg::done(int result)
{
    // OK and Cancel both end here, so either one saves the place.
    SaveWindowPlacement(this, kPlacementSection);
    CModelDialog::done(result);
}
