#pragma once
// The settings of the impedance check: the yellow and red limits, the beep,
// and the automatic check's interval and duration.

#include "acquisition/ImpedanceLook.h"

#include <QDialog>

class QCheckBox;
class QSpinBox;

class CImpedanceSetupDlg : public QDialog
{
    Q_OBJECT
public:
    enum {
        IDD = 368,
        IDC_YELLOW = 321,
        IDC_RED = 322,
        IDC_INTERVAL = 323,
        IDC_DURATION = 324,
        IDC_SOUND = 4001,
        IDC_AUTO = 4002
    };

    explicit CImpedanceSetupDlg(const ImpedanceSettings& settings, QWidget* parent = nullptr);

    /// What the controls hold.
    ImpedanceSettings GetSettings() const;

private:
    QSpinBox* m_yellow = nullptr;
    QSpinBox* m_red = nullptr;
    QCheckBox* m_sound = nullptr;
    QCheckBox* m_auto = nullptr;
    QSpinBox* m_interval = nullptr;
    QSpinBox* m_duration = nullptr;
};
