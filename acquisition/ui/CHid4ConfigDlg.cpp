/*
 * Builds the service dialog and ties its controls to the driver. Text comes from the driver
 * through FillText, is checked on each edit and goes back through OnWriteEeprom; the presets, the
 * calibrator and subtraction boxes and the polled cross-talk field reach the driver without that
 * write. The driver pointer is the shared state: Destroy clears it, so the handlers test it before
 * use. Closing is a round trip from OnCancel to the driver and back to Destroy. An event filter
 * counts keys to decide whether Enter and Escape edit the text or close the dialog.
 */
#include "acquisition/ui/CHid4ConfigDlg.h"

#include "acquisition/amplifier/AmpStrings.h"
#include "acquisition/drivers/CDrvHid4.h"
#include "acquisition/ui/AmplifierDialogs.h"
#include "core/messages/AppMessages.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The text as the edit shows it and as the driver reads it.
QString ForEdit(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

QString FromEdit(QString text)
{
    // Expects bare "\n" line ends: "a\nb" becomes "a\r\nb", while a text that already held "\r\n"
    // would end up with "\r\r\n".
    return text.replace(u'\n', QLatin1String("\r\n"));
}

} // namespace

// Returns at once because the dialog is modeless. Destroy, OnCancel or a parent frees it later.
CHid4ConfigDlg* CHid4ConfigDlg::Open(CDrvHid4& driver, QWidget* parent)
{
    auto* dialog = new CHid4ConfigDlg(driver, parent);
    dialog->show();
    return dialog;
}

CHid4ConfigDlg::CHid4ConfigDlg(CDrvHid4& driver, QWidget* parent)
    : CMessageReceiver<QDialog>(parent, Qt::Dialog), m_pDriver(&driver)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(LoadStr(IDS_HID4_CONFIG_TITLE));
    setModal(false);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QString::number(IDC_TEXT));
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFont(QStringLiteral("Monospace")));
    m_text->setMinimumSize(420, 320);
    m_result = new QLabel(this);
    m_result->setObjectName(QString::number(IDC_RESULT));
    m_result->setWordWrap(true);

    m_calibrator = new QCheckBox(LoadStr(IDS_HID4_CALIBRATOR), this);
    m_calibrator->setObjectName(QString::number(IDC_CALIBRATOR));
    m_discharge = new QCheckBox(LoadStr(IDS_HID4_DISCHARGE_HP), this);
    m_discharge->setObjectName(QString::number(IDC_DISCHARGE));
    m_subtract = new QCheckBox(LoadStr(IDS_HID4_SUBTRACT_CT), this);
    m_subtract->setObjectName(QString::number(IDC_SUBTRACT_CT));
    m_crossTalk = new QLineEdit(this);
    m_crossTalk->setObjectName(QString::number(IDC_CROSS_TALK));

    auto* side = new QVBoxLayout;
    side->addWidget(Button(IDC_WRITE, IDS_HID4_WRITE_EEPROM));
    side->addWidget(Button(IDC_READ, IDS_HID4_READ_EEPROM));
    auto* presets = new QGridLayout;
    // The third number goes unchanged to InitConfig through OnPreset. It equals the number in the
    // control's name for the first four buttons but not for the last two.
    const struct {
        int control;
        UINT text;
        int preset;
    } presetButtons[] = {
        {IDC_INIT_20, IDS_HID4_INIT_20, 20},    {IDC_INIT_25, IDS_HID4_INIT_25, 25},
        {IDC_INIT_35, IDS_HID4_INIT_35, 35},    {IDC_INIT_50, IDS_HID4_INIT_50, 50},
        {IDC_INIT_16A, IDS_HID4_INIT_16A, 362}, {IDC_INIT_20A, IDS_HID4_INIT_20A, 522},
    };
    int cell = 0;
    for (const auto& preset : presetButtons) {
        QPushButton* button = Button(preset.control, preset.text);
        // The number is captured by value because the table is gone once the constructor returns.
        connect(button, &QPushButton::clicked, this, [this, id = preset.preset] { OnPreset(id); });
        // Fills two columns row by row: cell 3 lands in row 1, column 1.
        presets->addWidget(button, cell / 2, cell % 2);
        ++cell;
    }
    side->addLayout(presets);
    side->addWidget(m_calibrator);
    side->addWidget(m_discharge);
    side->addWidget(m_subtract);
    side->addWidget(new QLabel(LoadStr(IDS_HID4_CROSS_TALK), this));
    side->addWidget(m_crossTalk);
    side->addWidget(Button(IDC_DEFAULT_CALIB, IDS_HID4_DEFAULT_CALIB));
    side->addWidget(Button(IDC_LOAD, IDS_HID4_LOAD));
    side->addWidget(Button(IDC_SAVE, IDS_HID4_SAVE));
    side->addStretch(1);
    side->addWidget(Button(IDC_CANCEL, IDS_HID4_CANCEL));

    auto* left = new QVBoxLayout;
    left->addWidget(m_text, 1);
    left->addWidget(m_result);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(side);

    // The lookups go by object name, so they must follow the Button calls above that create and
    // name these buttons.
    connect(findChild<QPushButton*>(QString::number(IDC_WRITE)), &QPushButton::clicked, this,
            &CHid4ConfigDlg::OnWriteEeprom);
    connect(findChild<QPushButton*>(QString::number(IDC_READ)), &QPushButton::clicked, this,
            &CHid4ConfigDlg::OnReadEeprom);
    connect(findChild<QPushButton*>(QString::number(IDC_DEFAULT_CALIB)), &QPushButton::clicked, this,
            &CHid4ConfigDlg::OnDefaultCalib);
    connect(findChild<QPushButton*>(QString::number(IDC_LOAD)), &QPushButton::clicked, this,
            &CHid4ConfigDlg::OnLoad);
    connect(findChild<QPushButton*>(QString::number(IDC_SAVE)), &QPushButton::clicked, this,
            &CHid4ConfigDlg::OnSave);
    connect(findChild<QPushButton*>(QString::number(IDC_CANCEL)), &QPushButton::clicked, this,
            &CHid4ConfigDlg::OnCancel);
    connect(m_calibrator, &QCheckBox::toggled, this, [this](bool on) {
        if (m_pDriver)
            m_pDriver->SetCalibrationSignal(on);
    });
    connect(m_subtract, &QCheckBox::toggled, this, [this](bool on) {
        if (m_pDriver)
            m_pDriver->SetCrossTalkCorrected(on);
    });
    connect(m_discharge, &QCheckBox::toggled, this, &SetDischargeSwitch);
    connect(m_text, &QPlainTextEdit::textChanged, this, &CHid4ConfigDlg::OnTextChanged);

    // Handles the message that PostEepromRead sends, and brings the text back after a write or a
    // read has emptied the editor.
    m_messages.On(WM_EEPROM_READ, [this](const AppMessageEvent&) {
        FillText();
        return 0;
    });

    // Initial state, without the handlers acting on it.
    FillText();
    {
        const QSignalBlocker discharge(m_discharge);
        const QSignalBlocker subtract(m_subtract);
        m_discharge->setChecked(GetDischargeSwitch());
        m_subtract->setChecked(driver.IsCrossTalkCorrected());
    }
    // The driver holds a fraction and the field shows parts per million: 0.00025 is formatted as
    // 250. OnTimer applies the inverse factor.
    m_crossTalk->setText(FormatSignificant(double(driver.GetCrossTalk()) * 1000000.0, 3));
    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, &CHid4ConfigDlg::OnTimer);
    m_timer.start();

    // Every key that reaches the dialog passes the counter first.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    installEventFilter(this);
    // Leaving the editor by mouse also ends the run of keys, so coming back starts the count
    // again. With the dialog as context, the connection ends when the dialog does.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != m_text)
            m_nKeys = 0;
    });
}

// The pointer is still set only when the dialog goes without Destroy, for example with its parent.
// The driver is then told, so that it does not keep a dangling pointer.
CHid4ConfigDlg::~CHid4ConfigDlg()
{
    if (m_pDriver)
        m_pDriver->OnConfigDialogGone(this);
}

// The object name is what the constructor's lookups find. Without auto-default, Enter in another
// control does not press one of these buttons.
QPushButton* CHid4ConfigDlg::Button(int id, UINT textId)
{
    auto* button = new QPushButton(LoadStr(textId), this);
    button->setObjectName(QString::number(id));
    button->setAutoDefault(false);
    return button;
}

// Called from the driver's side. The pointer is cleared first, so neither the handlers nor the
// destructor call back into the driver. Deletion is deferred because the call can arrive while
// OnCancel of this same dialog is still on the stack.
void CHid4ConfigDlg::Destroy()
{
    m_pDriver = nullptr;
    m_timer.stop();
    hide();
    deleteLater();
}

void CHid4ConfigDlg::PostEepromRead()
{
    postAppMessage(this, WM_EEPROM_READ);
}

QString CHid4ConfigDlg::Text() const
{
    return m_text->toPlainText();
}

// Replaces the whole text, including edits not yet written, and leaves it empty without a driver.
// Blocking the signal keeps the driver from checking its own export.
void CHid4ConfigDlg::FillText()
{
    const QSignalBlocker blocker(m_text);
    m_text->setPlainText(m_pDriver ? ForEdit(m_pDriver->ExportEepromText()) : QString());
}

// Runs for typing and for the tabs and newlines that eventFilter inserts. FillText and the
// clearing handlers block the signal, so the label keeps its last message through them.
void CHid4ConfigDlg::OnTextChanged()
{
    // Checked only: the driver takes the text when it is written.
    if (m_pDriver)
        m_result->setText(m_pDriver->CheckEepromText(FromEdit(m_text->toPlainText())));
}

void CHid4ConfigDlg::OnWriteEeprom()
{
    if (!m_pDriver)
        return;
    // A non-empty result is the reason for refusal. The text then stays in the editor so the user
    // can correct it.
    const QString error = m_pDriver->ImportEepromText(FromEdit(m_text->toPlainText()), false);
    if (!error.isEmpty()) {
        AfxMessageBox(error);
        return;
    }
    // The driver writes, burns and reads the memory again; the text comes
    // back with WM_EEPROM_READ.
    const QSignalBlocker blocker(m_text);
    m_text->clear();
}

void CHid4ConfigDlg::OnReadEeprom()
{
    if (!m_pDriver)
        return;
    {
        // Emptied before the request, so the old text cannot be mistaken for the new reading.
        // Blocked, or the empty text would be checked as an edit.
        const QSignalBlocker blocker(m_text);
        m_text->clear();
    }
    m_pDriver->RequestEepromRead();
}

void CHid4ConfigDlg::OnPreset(int id)
{
    // A preset that InitConfig turns down leaves the edited text alone.
    if (m_pDriver && m_pDriver->InitConfig(id))
        FillText();
}

// Polls the field every 300 ms instead of following each keystroke. The text is applied on every
// tick, whether or not it changed, and an empty field fails to parse like any other non-number.
void CHid4ConfigDlg::OnTimer()
{
    bool ok = false;
    const double ppm = m_crossTalk->text().trimmed().toDouble(&ok);
    // A half-typed number keeps the value in force.
    if (ok && m_pDriver)
        m_pDriver->SetCrossTalk(float(ppm * 0.000001));
}

void CHid4ConfigDlg::OnDefaultCalib()
{
    if (m_pDriver)
        m_pDriver->ResetGains();
}

void CHid4ConfigDlg::OnLoad()
{
    // The driver is tested after the prompt because Destroy may have cleared the pointer while the
    // prompt was open.
    const QString path = AskRomFileToOpen(this);
    if (!path.isEmpty() && m_pDriver)
        m_pDriver->LoadConfigFile(path);
    FillText();
}

void CHid4ConfigDlg::OnSave()
{
    if (m_pDriver)
        SaveRomFile(this, *m_pDriver, m_pDriver->GetConfig().serial);
}

// The one way out for the button, the closing event, accept, reject and the keys. It deletes the
// dialog directly only when no driver is left to do it.
void CHid4ConfigDlg::OnCancel()
{
    if (m_pDriver) {
        // The driver lets its dialog go, which destroys this one.
        m_pDriver->ShowConfigDialog();
        return;
    }
    hide();
    deleteLater();
}

void CHid4ConfigDlg::closeEvent(QCloseEvent* event)
{
    // Ignored so that Qt does not close the window itself; OnCancel decides how it goes.
    event->ignore();
    OnCancel();
}

// The first key typed in the editor still acts on the dialog, and later ones belong to the text.
// Enter as the first key makes the count 1 and closes; "a" and then Enter makes it 2 and inserts a
// newline.
bool CHid4ConfigDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // The filter sees a key once: at the widget that has the focus.
    if (watched != QApplication::focusWidget() && watched != this)
        return false;
    const bool inText = QApplication::focusWidget() == m_text;
    if (inText)
        ++m_nKeys;
    bool consumed = false;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (m_nKeys >= 2) {
        if (key->key() == Qt::Key_Tab) {
            m_text->insertPlainText(QStringLiteral("\t"));
            consumed = true;
        } else if (enter) {
            m_text->insertPlainText(QStringLiteral("\n"));
            consumed = true;
        } else if (key->key() == Qt::Key_Escape) {
            // Escape leaves text entry without closing. The next Escape raises the count from 0 to
            // 1 and closes the dialog.
            m_nKeys = 0;
            consumed = true;
        }
    } else if (enter || key->key() == Qt::Key_Escape) {
        // As Cancel: the driver's next toggle opens a new dialog.
        OnCancel();
        return true;
    }
    if (!inText)
        m_nKeys = 0;
    // True for a tab or newline inserted above, so the editor does not insert it a second time.
    return consumed;
}
