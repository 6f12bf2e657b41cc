#pragma once
// The page of the stimulator settings that edits the application's photic
// settings directly: the fixed frequency and energy, or the program run
// instead, chosen from the list and shown value by value. Every change is
// saved at once. The on/off button runs the application's photic toggle.

#include "platform/WinTypes.h"

#include <QWidget>

#include <functional>

class CPhoticProgram;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;

class CPhoticDlg : public QWidget
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 149;
    static constexpr int IDC_PHOTIC_ON = 1159;
    static constexpr int IDC_FREQ_LABEL = 3083, IDC_FREQ = 1162, IDC_FREQ_SLIDER = 1189;
    static constexpr int IDC_ENERGY_LABEL = 3084, IDC_ENERGY = 1186, IDC_ENERGY_SLIDER = 1188;
    static constexpr int IDC_PROGRAM = 3082, IDC_PROGRAM_LIST = 3306, IDC_EDIT_PROGRAMS = 3307;
    static constexpr int IDC_PARAMETERS = 3308;
    static constexpr int IDC_START = 1029, IDC_END = 1160, IDC_STEP = 1161, IDC_DURATION = 1048, IDC_DELAY = 139;
    static constexpr int IDC_START_LABEL = 3085; // to 3089, one per program value
    // The program values' edits in the order of their labels and strings.
    static constexpr int kProgramEdits[] = {IDC_START, IDC_END, IDC_STEP, IDC_DURATION, IDC_DELAY};
    static constexpr int IDI_PHOTIC = 303;

    struct Hooks {
        /// The application's photic toggle (command 32824) and its state.
        std::function<void()> toggle;
        std::function<bool()> isOn;
        /// Edits the program list; empty: the modal editor.
        std::function<void(CPhoticProgram&)> editPrograms;
    };

    CPhoticDlg(CPhoticProgram& settings, Hooks hooks, QWidget* parent = nullptr);

    /// The control with id \a id, or null.
    template <class T>
    T* Control(int id) const
    {
        return findChild<T*>(QString::number(id));
    }

    /// Fills the controls from the settings.
    void OnInitDialog();
    /// With "Program" ticked, the program's controls; else the frequency's.
    void ShowControls();
    /// The on/off button shows whether photic stimulation is on.
    void OnSetActive();
    QToolButton* OnOffButton() const { return m_on; }

    /// The text of a program value: a frequency "%d.%d Hz" or a time
    /// "%d.%d s" in tenths.
    static QString FormatTenths(int value, bool frequency);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowFrequencyAndEnergy();
    void ShowProgramValues();
    void FillProgramList();
    void OnProgramChosen(int entry);
    void OnPhoticButton();
    void OnEditPrograms();
    void Save();

    CPhoticProgram& m_settings;
    Hooks m_hooks;
    QToolButton* m_on;
    QLineEdit* m_freq;
    QSlider* m_freqSlider;
    QLineEdit* m_energy;
    QSlider* m_energySlider;
    QCheckBox* m_program;
    QComboBox* m_programs;
    QList<QLineEdit*> m_values;
};
