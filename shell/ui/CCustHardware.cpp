/*
 * Edits the device settings on one page, runs the HTTP server from it and watches its keys for two
 * typed sequences. The constructor reads the profile into members, OnInitDialog fills the lists,
 * and UpdateData carries values between members and controls through DoDataExchange. Device
 * choices reach the profile only in OnApply, while OnRun starts or stops the server and stores its
 * port and Run flag at once. The Services callbacks may be empty, so each is tested before it is
 * called.
 */
#include "shell/ui/CCustHardware.h"

#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "core/messages/UserPrompts.h"
#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "core/ui/KeyEvents.h"
#include "platform/SerialPortList.h"
#include "shell/CAppSettings.h"
#include "shell/ui/SettingsStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kHttpServer = QStringLiteral("HTTP_Server");
constexpr int kDefaultHttpPort = 88;

// IsChanged and the constructor must pass the same default for a name; otherwise a profile without
// that entry would show as changed on an untouched page.
int productInt(const char* name, int defaultValue)
{
    return GetProfileInt(kProductSection, QString::fromLatin1(name), defaultValue);
}

// A list whose entries are made again each time it drops down.
class DropDownCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> onDropDown;

    void showPopup() override
    {
        if (onDropDown)
            onDropDown();
        QComboBox::showPopup();
    }
};

} // namespace

CCustHardware::CCustHardware(Services services, QWidget* parent)
    : CPropertyPage(IDD, LoadStr(IDS_PAGE_HARDWARE), parent), m_services(std::move(services)),
      m_nDriverType(productInt("DriverNumber", kUsb)), m_nDriverTypeAtStart(m_nDriverType),
      m_strComPort(GetProfileString(kProductSection, QStringLiteral("ComPort"), QStringLiteral("COM1"))),
      m_bPcAudio(productInt("DevicePcAudio", 0)),
      m_strAudioDevice(GetProfileString(kProductSection, QStringLiteral("AudioDevice"))),
      m_bBeepsOnDisconnect(productInt("BeepsOnDisconnect", 1)),
      m_bBeepsOnOverscale(productInt("BeepsOnOverscale", 0))
{
    m_model = Named(new QComboBox(this), IDC_MODEL);
    auto* ports = Named(new DropDownCombo(this), IDC_COM_PORT);
    ports->setEditable(true);
    ports->setInsertPolicy(QComboBox::NoInsert);
    ports->onDropDown = [this] { OnComPortDropDown(); };
    m_comPort = ports;
    m_pcAudio = Named(new QCheckBox(LoadStr(IDS_HW_PC_AUDIO), this), IDC_PC_AUDIO);
    m_configure = Named(new QPushButton(LoadStr(IDS_HW_CONFIGURE), this), IDC_CONFIGURE);
    m_audio = Named(new QComboBox(this), IDC_AUDIO_DEVICE);
    m_beepDisconnect = Named(new QCheckBox(LoadStr(IDS_HW_BEEP_DISCONNECT), this), IDC_BEEP_DISCONNECT);
    m_beepOverscale = Named(new QCheckBox(LoadStr(IDS_HW_BEEP_OVERSCALE), this), IDC_BEEP_OVERSCALE);
    m_httpPort = Named(new QLineEdit(this), IDC_HTTP_PORT);
    m_httpPort->setMaxLength(5);
    m_run = Named(new QPushButton(LoadStr(IDS_HW_RUN), this), IDC_HTTP_RUN);
    m_run->setCheckable(true);
    m_logs = Named(new QPushButton(LoadStr(IDS_HW_LOGS), this), IDC_LOGS);

    auto* device = new QGroupBox(LoadStr(IDS_HW_DEVICE_GROUP), this);
    auto* deviceForm = new QFormLayout(device);
    auto* modelRow = new QHBoxLayout;
    modelRow->addWidget(m_model, 1);
    modelRow->addWidget(m_comPort);
    modelRow->addWidget(m_configure);
    deviceForm->addRow(LoadStr(IDS_HW_MODEL), modelRow);
    deviceForm->addRow(m_pcAudio);
    deviceForm->addRow(LoadStr(IDS_HW_AUDIO_DEVICE), m_audio);
    deviceForm->addRow(m_beepDisconnect);
    deviceForm->addRow(m_beepOverscale);

    auto* http = new QGroupBox(LoadStr(IDS_HW_HTTP_GROUP), this);
    auto* httpRow = new QHBoxLayout(http);
    httpRow->addWidget(new QLabel(LoadStr(IDS_HW_HTTP_PORT), http));
    httpRow->addWidget(m_httpPort);
    httpRow->addWidget(m_run);
    httpRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(device);
    layout->addWidget(http);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_logs);
    layout->addLayout(bottom);
    layout->addStretch(1);

    // activated and clicked fire for the user's own choices, not for setCurrentIndex or
    // setChecked, so loading the controls doesn't count as a change.
    connect(m_model, &QComboBox::activated, this, [this] { OnModelChanged(); });
    connect(m_comPort, &QComboBox::activated, this, [this] { OnChange(); });
    connect(m_comPort->lineEdit(), &QLineEdit::editingFinished, this, [this] { OnChange(); });
    connect(m_audio, &QComboBox::activated, this, [this] { OnChange(); });
    connect(m_beepDisconnect, &QCheckBox::clicked, this, [this] { OnChange(); });
    connect(m_beepOverscale, &QCheckBox::clicked, this, [this] { OnChange(); });
    connect(m_run, &QPushButton::clicked, this, [this] { OnRun(); });
    connect(m_logs, &QPushButton::clicked, this, [this] {
        if (m_services.showLogs)
            m_services.showLogs();
    });
    connect(m_configure, &QPushButton::clicked, this, [this] {
        if (m_services.configure)
            m_services.configure();
    });
    // Every key that reaches the page counts for the service sequences,
    // whichever of its controls has the focus.
    installEventFilter(this);
    // Comes last, since findChildren sees just the controls that exist by now; one made later
    // would need its own filter.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

CCustHardware::~CCustHardware() = default;

// The lists must be filled and the port read before UpdateData(false), which looks up the stored
// model, port and device among the entries.
void CCustHardware::OnInitDialog()
{
    for (int id : {kUsb, kSerial, kDemo, kNoHardware})
        m_model->addItem(LoadStr(UINT(id)), id);
    // Entry 0 has to be this one: DoDataExchange takes index 0 as no device in use.
    m_audio->addItem(LoadStr(IDS_NO_AUDIO));
    if (m_services.audioDevices)
        m_audio->addItems(m_services.audioDevices());
    FillPorts();
    m_nHttpPort = GetProfileInt(kHttpServer, QStringLiteral("Port"), kDefaultHttpPort);
    m_run->setChecked(m_services.isServerRunning && m_services.isServerRunning());
    UpdateData(false);
    UpdateControls();
}

// The HTTP port is shown here but read only by OnRun, so Apply doesn't store a port that was
// merely typed.
bool CCustHardware::DoDataExchange(const CDataExchange& dx)
{
    DDX_CBItemData(dx, m_model, m_nDriverType);
    if (dx.m_bSaveAndValidate) {
        // "COM1" shown as the node it opens stays "COM1".
        const QString port = m_comPort->currentText().trimmed();
        // Keeping the stored spelling also keeps IsChanged false when only the list's way of
        // writing the port differs.
        if (!SameSerialPort(port, m_strComPort))
            m_strComPort = port;
        // A stored device that is not there now shows as not used, and is
        // kept unless another choice is made.
        const int audio = m_audio->currentIndex();
        // With a stored device missing from the list, index 0 and findText giving -1 skip both
        // branches and the name stays. With the device listed, picking entry 0 passes the findText
        // test and stores that entry's text.
        if (audio > 0 || m_audio->findText(m_strAudioDevice, Qt::MatchExactly) >= 0)
            m_strAudioDevice = m_audio->currentText();
        else if (audio < 0)
            m_strAudioDevice.clear();
        m_bPcAudio = m_pcAudio->isChecked() ? 1 : 0;
        m_bBeepsOnDisconnect = m_beepDisconnect->isChecked() ? 1 : 0;
        m_bBeepsOnOverscale = m_beepOverscale->isChecked() ? 1 : 0;
        return true;
    }
    // Tries the exact text, then another name for the same port, and at last shows the stored name
    // as free text.
    int port = m_comPort->findText(m_strComPort);
    for (int i = 0; port < 0 && i < m_comPort->count(); ++i)
        if (SameSerialPort(m_comPort->itemText(i), m_strComPort))
            port = i;
    if (port >= 0)
        m_comPort->setCurrentIndex(port);
    else
        m_comPort->setEditText(m_strComPort);
    const int audio = m_audio->findText(m_strAudioDevice, Qt::MatchExactly);
    m_audio->setCurrentIndex(audio >= 0 ? audio : 0);
    m_pcAudio->setChecked(m_bPcAudio != 0);
    m_beepDisconnect->setChecked(m_bBeepsOnDisconnect != 0);
    m_beepOverscale->setChecked(m_bBeepsOnOverscale != 0);
    m_httpPort->setText(QString::number(m_nHttpPort));
    return true;
}

// Compares the members with the profile as it stands, so the answer is false again once OnApply
// has written them.
bool CCustHardware::IsChanged() const
{
    return m_nDriverType != productInt("DriverNumber", kUsb)
        || m_strComPort != GetProfileString(kProductSection, QStringLiteral("ComPort"), QStringLiteral("COM1"))
        || m_strAudioDevice != GetProfileString(kProductSection, QStringLiteral("AudioDevice"))
        || m_bBeepsOnDisconnect != productInt("BeepsOnDisconnect", 1)
        || m_bBeepsOnOverscale != productInt("BeepsOnOverscale", 0);
}

void CCustHardware::UpdateControls()
{
    const int index = m_model->currentIndex();
    const int type = index < 0 ? kNoHardware : m_model->itemData(index).toInt();
    m_comPort->setVisible(type == kSerial);
    m_pcAudio->setVisible(false);
    m_configure->setVisible(m_services.isMasterMode && m_services.isMasterMode());
}

void CCustHardware::OnModelChanged()
{
    // A change is refused during a recording: m_nDriverType still holds the old model, so
    // UpdateData(false) puts the list back to it.
    if (m_services.isRecording && m_services.isRecording()) {
        AfxMessageBox(IDS_NO_CHANGE_WHILE_RECORDING, MB_ICONWARNING);
        UpdateData(false);
    } else {
        OnChange();
    }
    UpdateControls();
}

void CCustHardware::FillPorts()
{
    // clear() empties the edit field and adding the first entry selects it, so the text is taken
    // before and put back after.
    const QString current = m_comPort->currentText();
    m_comPort->clear();
    if (m_services.serialPorts)
        m_comPort->addItems(m_services.serialPorts());
    m_comPort->setEditText(current);
}

void CCustHardware::OnComPortDropDown()
{
    const QString current = m_comPort->currentText().trimmed();
    FillPorts();
    for (int i = 0; i < m_comPort->count(); ++i)
        if (SameSerialPort(m_comPort->itemText(i), current))
            m_comPort->setCurrentIndex(i);
}

// The click has already flipped the checkable button, so the server's state decides what to do,
// and the last line sets the button to what came of it.
void CCustHardware::OnRun()
{
    if (m_services.isServerRunning && m_services.isServerRunning()) {
        if (m_services.stopServer)
            m_services.stopServer();
        WriteProfileInt(kHttpServer, QStringLiteral("Run"), 0);
    } else {
        bool ok = false;
        const int port = m_httpPort->text().trimmed().toInt(&ok);
        // Five characters allow up to 99999, so the range is tested too: 8080 passes, 0 and 70000
        // are refused, and a blank or 80a fails in toInt.
        if (!ok || port < 1 || port > 65535) {
            // Nothing is stored for a port the server could never take.
            AfxMessageBox(IDS_HW_BAD_PORT, MB_ICONWARNING);
        } else {
            m_nHttpPort = port;
            if (m_services.startServer)
                m_services.startServer(port);
            WriteProfileInt(kHttpServer, QStringLiteral("Port"), port);
            // Written also when the start failed, so the next start of
            // the program tries again.
            WriteProfileInt(kHttpServer, QStringLiteral("Run"), 1);
        }
    }
    m_run->setChecked(m_services.isServerRunning && m_services.isServerRunning());
}

// Compares the last N keys, oldest first. m_nKeyPos is the next slot to be written, so the
// sequence ends just before it; N may not exceed the 16 slots.
template <size_t N>
bool CCustHardware::EndsWith(const std::array<UINT, N>& sequence) const
{
    for (size_t i = 0; i < N; ++i) {
        // Adding the size first keeps the unsigned sum from dropping below zero. With m_nKeyPos 2
        // and N 5 the slots are 13, 14, 15, 0 and 1.
        const size_t at = (m_nKeyPos + m_keys.size() - N + i) % m_keys.size();
        if (m_keys[at] != sequence[i])
            return false;
    }
    return true;
}

// The key is stored before the tests, so a sequence takes effect on its last key. The next key
// shifts the match away, and a repeat needs the whole sequence again.
void CCustHardware::OnKeyDown(UINT vk)
{
    m_keys[m_nKeyPos] = vk;
    m_nKeyPos = (m_nKeyPos + 1) % m_keys.size();
    bool toggled = false;
    if (EndsWith(kMasterSequence) && m_services.toggleServiceMode) {
        m_services.toggleServiceMode(false);
        toggled = true;
    }
    if (EndsWith(kSuperMasterSequence) && m_services.toggleServiceMode) {
        m_services.toggleServiceMode(true);
        toggled = true;
    }
    if (!toggled)
        return;
    if (QObject* frame = m_services.mainFrame ? m_services.mainFrame() : nullptr)
        postAppMessage(frame, WM_MASTER_MODE);
    UpdateControls();
}

bool CCustHardware::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const auto* key = static_cast<const QKeyEvent*>(event);
        // A key that its control leaves passes on to the control's parents
        // (as a copy): it counts once, where it arrived first.
        const bool passedOn = key->key() == m_nLastKey && key->timestamp() == m_nLastKeyTime
            && widget->isAncestorOf(m_pLastKeyWidget);
        // A key that the port's edit field leaves shows up again at the list and at the page with
        // the same code and time; both are ancestors of the noted widget, so neither counts.
        // Events at the same widget do count, since a widget isn't its own ancestor.
        if ((widget == this || isAncestorOf(widget)) && !passedOn) {
            m_nLastKey = key->key();
            m_nLastKeyTime = key->timestamp();
            m_pLastKeyWidget = widget;
            if (const UINT vk = VirtualKeyOf(*key))
                OnKeyDown(vk);
        }
    }
    return CPropertyPage::eventFilter(watched, event);
}

bool CCustHardware::OnApply()
{
    if (!UpdateData(true))
        return false;
    // Written before createDriver, which takes no argument, so the profile already holds the new
    // choices when it runs.
    WriteProfileInt(kProductSection, QStringLiteral("DriverNumber"), m_nDriverType);
    WriteProfileString(kProductSection, QStringLiteral("ComPort"), m_strComPort);
    WriteProfileString(kProductSection, QStringLiteral("AudioDevice"), m_strAudioDevice);
    WriteProfileInt(kProductSection, QStringLiteral("BeepsOnDisconnect"), m_bBeepsOnDisconnect);
    WriteProfileInt(kProductSection, QStringLiteral("BeepsOnOverscale"), m_bBeepsOnOverscale);
    // Makes a driver when there is none, when hasDriver is not given, or when the model differs
    // from the one noted: kUsb at start and kSerial now gives a new driver.
    if (m_services.createDriver
        && (!m_services.hasDriver || !m_services.hasDriver() || m_nDriverType != m_nDriverTypeAtStart)) {
        m_services.createDriver();
        // A second Apply keeps the driver just made.
        m_nDriverTypeAtStart = m_nDriverType;
    }
    return CPropertyPage::OnApply();
}
