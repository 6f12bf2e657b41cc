/*
 * Edits two latencies as text and hands them back as whole numbers. showEvent() fills the boxes
 * from the members, and accept() checks both boxes through ReadWholeNumber() before it changes a
 * member.
 */
#include "capture/ui/CVideoLatencyDlg.h"

#include "capture/ui/VideoDialogStrings.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/StringTable.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

namespace {

QLineEdit* MakeEdit(QWidget* parent, int id)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    return edit;
}

// The whole number in \a edit; false, with a message and the focus on the
// box, when it holds none.
bool ReadWholeNumber(QLineEdit* edit, int& value)
{
    bool ok = false;
    // Blanks around the number are fine and a minus sign is accepted. An empty box, "12.5" or a
    // number too large for an int fails, and value stays as it was.
    const int number = edit->text().trimmed().toInt(&ok);
    if (!ok) {
        AfxMessageBox(IDS_ENTER_WHOLE_NUMBER, MB_OK | MB_ICONEXCLAMATION);
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    value = number;
    return true;
}

} // namespace

CVideoLatencyDlg::CVideoLatencyDlg(int showCheck, QWidget* owner)
    : QDialog(owner),
      m_showCheck(showCheck),
      m_videoEdit(MakeEdit(this, 321)),
      m_audioEdit(MakeEdit(this, 322)),
      m_applyToAll(new QCheckBox(LoadStr(IDS_APPLY_TO_ALL_SEGMENTS), this))
{
    setWindowTitle(LoadStr(IDS_VIDEO_LATENCY_TITLE));
    m_applyToAll->setObjectName(QStringLiteral("4001"));
    m_applyToAll->setVisible(false);
    auto* form = new QFormLayout(this);
    form->addRow(LoadStr(IDS_VIDEO_LATENCY), m_videoEdit);
    form->addRow(LoadStr(IDS_AUDIO_LATENCY), m_audioEdit);
    form->addRow(m_applyToAll);
    form->addRow(MakeOkCancel(this));
}

void CVideoLatencyDlg::showEvent(QShowEvent* event)
{
    m_videoEdit->setText(QString::number(m_VideoLatency));
    m_audioEdit->setText(QString::number(m_AudioLatency));
    m_applyToAll->setChecked(m_ApplyToAll != 0);
    // The constructor hides the box; it appears here if the caller asked for it. Hidden or not, it
    // carries m_ApplyToAll through to accept().
    m_applyToAll->setVisible(m_showCheck != 0);
    QDialog::showEvent(event);
}

void CVideoLatencyDlg::accept()
{
    int video = 0;
    int audio = 0;
    // The second box is not read when the first fails, so one message appears at a time. Both
    // numbers wait in locals, so a bad second box leaves both members unchanged.
    if (!ReadWholeNumber(m_videoEdit, video) || !ReadWholeNumber(m_audioEdit, audio))
        return;
    m_VideoLatency = video;
    m_AudioLatency = audio;
    m_ApplyToAll = m_applyToAll->isChecked() ? 1 : 0;
    QDialog::accept();
}
