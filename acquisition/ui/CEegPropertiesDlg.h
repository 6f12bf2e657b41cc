#pragma once
// The EEG properties: which channels of the device are recorded, under
// which names, at which bandwidth, and named saved sets of these choices.
// One check box per channel on the device's electrode grid (with model A
// labels, and linked check boxes for "LA", "RA" and "ECG"). OK stores the
// schema and the saved sets; Cancel discards every change.

#include "acquisition/EegPropertiesModel.h"
#include "model/ui/CModelDialog.h"

#include <vector>

class QAbstractButton;
class QComboBox;
class QGroupBox;
class QPushButton;

class CEegPropertiesDlg : public CModelDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 30744;
    enum {
        IDC_BANDWIDTH = 1129,
        IDC_ELECTRODES = 1000,
        IDC_ELECTRODE_NAMES = 3221,
        IDC_SAVE = 181,
        IDC_DELETE = 1003,
        IDC_SAVED = 3255,
        IDC_FIRST_CHANNEL = 4001, // channel i has 4001 + i
    };

    CEegPropertiesDlg(const EegPropertiesRequest& request, QWidget* parent = nullptr);

    EegPropertiesModel& Model() { return m_model; }
    /// Channel \a i's control (a check box, or a label on model A).
    QWidget* ChannelControl(int i) const;

    void OnChannelClicked(int i);
    void OnBandwidth(int index);
    void OnSavedChosen(int index);
    void OnElectrodeNames();
    void OnSave();
    void OnDelete();
    /// Stores the schema and the saved ones, then closes.
    void accept() override;

protected:
    void OnInitDialog() override;

private:
    void UpdateControls();

    EegPropertiesModel m_model;
    QComboBox* m_bandwidth;
    QGroupBox* m_electrodes;
    QComboBox* m_saved;
    QPushButton* m_delete;
    std::vector<QWidget*> m_channels;
};
