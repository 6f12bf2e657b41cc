#pragma once
// Edits the text and comment of an event. Events of the stimulators
// (photic, sound) are shown but cannot be changed. The dialog keeps its
// place in the section "DlgEvent".

#include "model/CVmEvent.h"
#include "model/ui/CModelDialog.h"

class QLineEdit;

class CEventDlg : public CModelDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 342;
    static constexpr int IDC_TEXT = 321;
    static constexpr int IDC_COMMENT = 322;
    static inline const QString kPlacementSection = QStringLiteral("DlgEvent");

    explicit CEventDlg(QWidget* parent = nullptr);

    /// The event under edit: the caller copies it in and, after OK, back.
    CVmEvent m_event;

    /// A state event takes its shown text as its label.
    void accept() override;
    void done(int result) override;

protected:
    void OnInitDialog() override;
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_text;
    QLineEdit* m_comment;
    bool m_placed = false;
};
