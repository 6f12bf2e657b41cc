#pragma once
// The model A amplifier's channels dialog: its memory record field by
// field (series, channel count, serial number, scales, flags, and for each
// slot the two trims and the place on the head grid), written into the
// amplifier and read back, initialised for a channel count, kept in ".rom"
// files; a column of trims can be pasted from the clipboard. The driver
// opens it, keeps it while it is open and closes it; the record is read
// and written through the driver, under its lock.

#include "acquisition/CDrvConfigDialog.h"
#include "acquisition/amplifier/ChannelsConfigForm.h"
#include "core/messages/AppMessage.h"

#include <QDialog>
#include <QTimer>

#include <array>

class CDrvHidA2;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CChannelsConfigDlg : public CMessageReceiver<QDialog>, public CDrvConfigDialog
{
    Q_OBJECT
public:
    enum {
        IDD = 4129,
        IDC_SERIES = 3280,
        IDC_COUNT = 3207,
        IDC_SERIAL = 3115,
        IDC_ADC_UV = 3204,
        IDC_ADC_KOHM = 3205,
        IDC_ADC_UV_ECG = 3211,
        IDC_ADC_KOHM_ECG = 3212,
        IDC_FLAGS = 3206,
        IDC_ADC_FIRST = 3094, // row i has 3094 + i
        IDC_IMP_FIRST = 3136,
        IDC_XY_FIRST = 3156,
        IDC_REF_IMP = 3198,
        IDC_REF_XY1 = 3200,
        IDC_REF_XY2 = 3201,
        IDC_DISCHARGE = 4002,
        IDC_COMMON_GAIN = 3210,
        IDC_POWER_ON = 3029,
        IDC_POWER_OFF = 3030,
        IDC_WRITE = 3090,
        IDC_READ = 3091,
        IDC_LOAD = 3213,
        IDC_SAVE = 181,
        IDC_SEARCH = 4001,
        IDC_OUT_OF_DATE = 3208,
        IDC_CANCEL = 2,
    };
    static constexpr int kTimerMs = 100;

    /// Opens the dialog of \a driver under \a parent, shown.
    static CChannelsConfigDlg* Open(CDrvHidA2& driver, QWidget* parent);

    CChannelsConfigDlg(CDrvHidA2& driver, QWidget* parent);
    ~CChannelsConfigDlg() override;

    void Destroy() override;
    void PostEepromRead() override;

    /// The edit of control \a id.
    QLineEdit* Edit(int id) const;
    /// The texts the controls hold.
    ChannelsConfig::Form CurrentForm() const;
    /// Reads the controls into the driver's record; false (and a message,
    /// the focus on the field) when a text is refused.
    bool ReadRecord();
    /// Shows the driver's record.
    void ShowRecord();

    void OnSeries();
    void OnCountChosen(int index);
    void OnWriteEeprom();
    void OnReadEeprom();
    void OnLoad();
    void OnSave();
    void OnCommonGain();
    void OnTimer();
    /// Cancel: the driver closes its dialog.
    void OnCancel();
    /// Pastes the clipboard's column into the column that starts at \a firstId.
    void PasteColumn(int firstId);

    void accept() override { OnCancel(); }
    void reject() override { OnCancel(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLineEdit* NewEdit(int id);
    QPushButton* NewButton(int id, UINT textId);
    void FillCounts(bool seriesA2, int count);

    CDrvHidA2* m_pDriver;
    QCheckBox* m_series = nullptr;
    QComboBox* m_count = nullptr;
    QCheckBox* m_discharge = nullptr;
    QPushButton* m_write = nullptr;
    QPushButton* m_read = nullptr;
    QLabel* m_outOfDate = nullptr;
    QTimer m_timer;
};
