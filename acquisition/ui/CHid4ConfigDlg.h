#pragma once
// The HID amplifier's service dialog (service mode only): the amplifier's
// configuration as editable text, checked on every change and taken by the
// driver only when it is written into the amplifier's memory; reading the
// memory again; the presets; the
// calibration signal, the cross-talk correction and the application's
// discharge switch; the factory gains; ".rom" files. The driver opens it,
// keeps it while it is open and closes it; every change it makes goes
// through the driver's own operations, which take the driver's lock.

#include "acquisition/CDrvConfigDialog.h"
#include "core/messages/AppMessage.h"

#include <QDialog>
#include <QTimer>

class CDrvHid4;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CHid4ConfigDlg : public CMessageReceiver<QDialog>, public CDrvConfigDialog
{
    Q_OBJECT
public:
    enum {
        IDD = 30741,
        IDC_TEXT = 321,
        IDC_RESULT = 3225,
        IDC_WRITE = 3090,
        IDC_READ = 3091,
        IDC_CALIBRATOR = 3226,
        IDC_DISCHARGE = 3227,
        IDC_SUBTRACT_CT = 3243,
        IDC_CROSS_TALK = 3228,
        IDC_INIT_20 = 3235,
        IDC_INIT_25 = 3236,
        IDC_INIT_35 = 3240,
        IDC_INIT_50 = 3237,
        IDC_INIT_16A = 3238,
        IDC_INIT_20A = 3239,
        IDC_DEFAULT_CALIB = 3245,
        IDC_LOAD = 3213,
        IDC_SAVE = 181,
        IDC_CANCEL = 2,
    };
    static constexpr int kTimerMs = 300;

    /// Opens the dialog of \a driver under \a parent, shown.
    static CHid4ConfigDlg* Open(CDrvHid4& driver, QWidget* parent);

    CHid4ConfigDlg(CDrvHid4& driver, QWidget* parent);
    ~CHid4ConfigDlg() override;

    void Destroy() override;
    void PostEepromRead() override;

    void OnWriteEeprom();
    void OnReadEeprom();
    void OnPreset(int id);
    void OnTimer();
    void OnDefaultCalib();
    void OnLoad();
    void OnSave();
    /// Cancel: the driver closes its dialog.
    void OnCancel();

    int KeyCounter() const { return m_nKeys; }
    QString Text() const;

    void accept() override { OnCancel(); }
    void reject() override { OnCancel(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FillText();
    void OnTextChanged();
    QPushButton* Button(int id, UINT textId);

    CDrvHid4* m_pDriver;
    int m_nKeys = 0;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_result = nullptr;
    QCheckBox* m_calibrator = nullptr;
    QCheckBox* m_discharge = nullptr;
    QCheckBox* m_subtract = nullptr;
    QLineEdit* m_crossTalk = nullptr;
    QTimer m_timer;
};
