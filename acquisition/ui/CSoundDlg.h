#pragma once
// The page of the stimulator settings that edits the sound stimulator
// directly: the kind of stimulus, the ears, the attenuation and what each
// kind plays. Settings take effect at the next start; a playing stimulus
// goes on as it is. The on/off button runs the application's sound toggle.

#include "platform/WinTypes.h"

#include <QWidget>

#include <functional>

class CSoundStim;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CSoundDlg : public QWidget
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 1800;
    static constexpr int IDC_TONE = 231, IDC_CLICKS = 232, IDC_FILE = 233;
    static constexpr int IDC_FREQ = 234, IDC_INTENSITY = 235, IDC_TONE_LENGTH = 236, IDC_RISE = 237;
    static constexpr int IDC_TONE_RATE = 238, IDC_TONE_AMOUNT = 239;
    static constexpr int IDC_MONOPOLAR = 240, IDC_CLICK_LENGTH = 241, IDC_CLICK_RATE = 242;
    static constexpr int IDC_CLICK_AMOUNT = 243, IDC_LEFT = 244, IDC_RIGHT = 245;
    static constexpr int IDC_BIPOLAR = 147, IDC_RAREFACTION = 148, IDC_COMPRESSION = 149;
    static constexpr int IDC_FILE_NAME = 248, IDC_BROWSE = 249, IDC_FILE_RATE = 143, IDC_FILE_AMOUNT = 144;
    static constexpr int IDC_SOUND_ON = 1159;
    static constexpr int IDI_SOUND = 304;

    /// \a toggle runs the application's sound toggle (command 32826).
    CSoundDlg(CSoundStim& stim, std::function<void()> toggle, QWidget* parent = nullptr);

    /// The control with id \a id, or null.
    template <class T>
    T* Control(int id) const
    {
        return findChild<T*>(QString::number(id));
    }

    /// The rise list's value nearest to \a rise held to 0..100 (the first
    /// on a tie).
    static int SnapRise(int rise);

    /// Fills the controls from the stimulator.
    void OnInitDialog();
    /// Shows only the controls of the stimulus kind chosen.
    void ShowControls();
    /// The on/off button shows whether the stimulus plays.
    void OnSetActive();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ToggleEar(int ear);
    void OnSoundButton();
    void OnBrowse();
    void SetEars();
    void SetRise(int rise);
    QComboBox* AddCombo(int id, const QStringList& items, const QList<int>& values, int* setting);
    QLineEdit* AddAmount(int id, int* setting);

    CSoundStim& m_stim;
    std::function<void()> m_toggle;
    QButtonGroup* m_type;
    QButtonGroup* m_polarity;
    QButtonGroup* m_bipolar;
    QCheckBox* m_left;
    QCheckBox* m_right;
    QComboBox* m_rise;
    QLineEdit* m_file;
    QPushButton* m_on;
    QList<std::pair<QComboBox*, int*>> m_combos;
    QList<std::pair<QLineEdit*, int*>> m_amounts;
};
