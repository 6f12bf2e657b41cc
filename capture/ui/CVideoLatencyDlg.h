#pragma once
// Edits the video and sound latencies in milliseconds, optionally with
// "Apply to all video segments" (the player asks for it, the settings page
// does not). The caller sets the members, runs the dialog and on OK reads
// them back.

#include "platform/WinTypes.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

class CVideoLatencyDlg : public QDialog
{
public:
    explicit CVideoLatencyDlg(int showCheck, QWidget* owner = nullptr);

    int m_VideoLatency = 0;
    int m_AudioLatency = 0;
    int m_ApplyToAll = 0;

    QLineEdit* VideoLatencyEdit() const { return m_videoEdit; }
    QLineEdit* AudioLatencyEdit() const { return m_audioEdit; }
    QCheckBox* ApplyToAllBox() const { return m_applyToAll; }

    // Takes the values; a box that holds no whole number is refused with a
    // message and keeps the dialog open.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    int m_showCheck;
    QLineEdit* m_videoEdit;
    QLineEdit* m_audioEdit;
    QCheckBox* m_applyToAll;
};
