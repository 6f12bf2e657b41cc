/*
 * Turns key presses in a read-only edit box into the text of a shortcut. The box's events pass
 * eventFilter first, which may ask Capture twice about one key: at ShortcutOverride only whether
 * it would be taken, at KeyPress to store it too. SetText keeps the stored text and the box alike,
 * for captured keys, the delete button and callers.
 */
#include "shell/ui/CShortcutKeyDlg.h"

#include "core/strings/StringTable.h"
#include "core/ui/KeyEvents.h"
#include "shell/ShellStrings.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CShortcutKeyDlg::CShortcutKeyDlg(QWidget* parent) : QDialog(parent), m_edit(new QLineEdit(this))
{
    setObjectName(QString::number(IDD));
    setWindowTitle(LoadStr(IDS_KEY_CAPTURE_TITLE));
    m_edit->setObjectName(QString::number(IDC_KEY));
    // The key shows here; nothing is typed into it.
    m_edit->setReadOnly(true);
    m_edit->installEventFilter(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // A button in the reset role triggers neither accepted nor rejected, so the dialog stays open
    // after it.
    QPushButton* clear = buttons->addButton(LoadStr(IDS_KEY_CAPTURE_DELETE), QDialogButtonBox::ResetRole);
    clear->setObjectName(QString::number(IDC_DELETE));
    // An auto-default button takes Enter while it has the focus; with this off here and on Cancel,
    // Enter stays with OK.
    clear->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(clear, &QPushButton::clicked, this, [this] { SetText(QString()); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    m_edit->setFocus();
}

void CShortcutKeyDlg::SetText(const QString& text)
{
    m_strText = text;
    m_edit->setText(text);
}

bool CShortcutKeyDlg::Capture(const QKeyEvent& event, bool apply)
{
    QString text = KeyText(VirtualKeyOf(event), ModifiersOf(event));
    // Keys without a name, the modifiers alone among them, act as usual.
    if (text.isEmpty())
        return false;
    // The text already there decides: in an empty box Enter, Tab or Backspace is itself taken as
    // the shortcut.
    if (!m_strText.isEmpty()) {
        if (text == QLatin1String("Enter") || text == QLatin1String("Tab") || text == QLatin1String("Shift + Tab"))
            return false;
        if (text == QLatin1String("Backspace"))
            text.clear();
    }
    // After Backspace the text is empty here, yet the key counts as taken and does not reach the
    // edit box.
    if (apply)
        SetText(text);
    return true;
}

bool CShortcutKeyDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        // A captured key is no shortcut of any window either.
        if (event->type() == QEvent::ShortcutOverride && Capture(*static_cast<QKeyEvent*>(event), false)) {
            // Accepting the override makes Qt deliver the key as a KeyPress, and that is where it
            // is stored.
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress && Capture(*static_cast<QKeyEvent*>(event), true))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
