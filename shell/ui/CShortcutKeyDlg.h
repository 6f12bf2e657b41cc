#pragma once
// Asks for one shortcut key: the key pressed while the edit box has the
// focus becomes the text, with the modifiers held ("Ctrl + Shift + D").
// With a key already there, Enter, Tab and Shift + Tab do what they do in
// any dialog and Backspace clears the key; "Delete" clears it too.

#include <QDialog>

class QKeyEvent;
class QLineEdit;

class CShortcutKeyDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int IDD = 136;
    static constexpr int IDC_KEY = 321;
    static constexpr int IDC_DELETE = 1003;

    explicit CShortcutKeyDlg(QWidget* parent = nullptr);

    void SetText(const QString& text);
    const QString& GetText() const { return m_strText; }
    QLineEdit* GetEdit() const { return m_edit; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the key press \a event becomes the text (and sets it).
    bool Capture(const QKeyEvent& event, bool apply);

    QString m_strText;
    QLineEdit* m_edit;
};
