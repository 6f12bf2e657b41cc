#pragma once
// The "Hardware" page of the settings: the device model and its serial
// port, the sound device of the stimulator, the beeps, the HTTP server's
// port and its Run toggle, the log list, and the service configuration in
// service mode. Two typed key sequences switch the service modes.

#include "shell/ui/CPropertyPage.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CCustHardware : public CPropertyPage
{
    Q_OBJECT
public:
    static constexpr int IDD = 285;
    // Device models: their string ids, which "DriverNumber" holds.
    static constexpr int kNoHardware = 137;
    static constexpr int kSerial = 138;
    static constexpr int kUsb = 139;
    static constexpr int kDemo = 140;
    static constexpr UINT IDS_NO_CHANGE_WHILE_RECORDING = 141;
    static constexpr UINT IDS_NO_AUDIO = 217;
    // Controls, named by these ids.
    static constexpr int IDC_MODEL = 3043;
    static constexpr int IDC_COM_PORT = 3045;
    static constexpr int IDC_PC_AUDIO = 3046;
    static constexpr int IDC_CONFIGURE = 3047;
    static constexpr int IDC_AUDIO_DEVICE = 3261;
    static constexpr int IDC_BEEP_DISCONNECT = 4001;
    static constexpr int IDC_BEEP_OVERSCALE = 4003;
    static constexpr int IDC_HTTP_PORT = 321;
    static constexpr int IDC_HTTP_RUN = 4002;
    static constexpr int IDC_LOGS = 3273;

    // The two service sequences, as virtual-key codes: six keys switch
    // "MasterMode", five "SuperMasterMode".
    static constexpr std::array<UINT, 6> kMasterSequence = {'T', 'A', 'R', 'V', 'I', 'K'};
    static constexpr std::array<UINT, 5> kSuperMasterSequence = {'V', 'M', 'S', 'U', 'P'};

    /// What the page asks of the application.
    struct Services {
        std::function<bool()> isRecording;
        std::function<bool()> hasDriver;
        std::function<void()> createDriver;
        std::function<bool()> isMasterMode;
        /// Switches "MasterMode" (false) or "SuperMasterMode" (true): the
        /// flag flips and is stored.
        std::function<void(bool super)> toggleServiceMode;
        /// Where the switch is told (WM_MASTER_MODE); may give null.
        std::function<QObject*()> mainFrame;
        std::function<bool()> isServerRunning;
        /// Starts the HTTP server on \a port; false, with the user told
        /// why, when it does not start.
        std::function<bool(int port)> startServer;
        std::function<void()> stopServer;
        /// Serial port names, sound output names.
        std::function<QStringList()> serialPorts;
        std::function<QStringList()> audioDevices;
        std::function<void()> showLogs;
        std::function<void()> configure;
    };

    explicit CCustHardware(Services services, QWidget* parent = nullptr);
    ~CCustHardware() override;

    bool OnApply() override;

    /// The handlers, as the controls run them.
    void OnModelChanged();
    void OnComPortDropDown();
    void OnRun();
    /// A key pressed on the page, as its virtual-key code.
    void OnKeyDown(UINT vk);
    void UpdateControls();

    int GetDriverType() const { return m_nDriverType; }
    int GetHttpPort() const { return m_nHttpPort; }
    QString GetAudioDevice() const { return m_strAudioDevice; }

protected:
    void OnInitDialog() override;
    bool DoDataExchange(const CDataExchange& dx) override;
    bool IsChanged() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <size_t N>
    bool EndsWith(const std::array<UINT, N>& sequence) const;
    void FillPorts();

    Services m_services;
    int m_nDriverType;
    int m_nDriverTypeAtStart; // the model the driver in force was made for
    QString m_strComPort;
    int m_bPcAudio;
    QString m_strAudioDevice;
    int m_bBeepsOnDisconnect;
    int m_bBeepsOnOverscale;
    int m_nHttpPort = 88;
    std::array<UINT, 16> m_keys{};
    size_t m_nKeyPos = 0;
    int m_nLastKey = 0;
    quint64 m_nLastKeyTime = 0;
    QPointer<QWidget> m_pLastKeyWidget;

    QComboBox* m_model;
    QComboBox* m_comPort;
    QCheckBox* m_pcAudio;
    QPushButton* m_configure;
    QComboBox* m_audio;
    QCheckBox* m_beepDisconnect;
    QCheckBox* m_beepOverscale;
    QLineEdit* m_httpPort;
    QPushButton* m_run;
    QPushButton* m_logs;
};
