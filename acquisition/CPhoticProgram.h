#pragma once
// The photic stimulation settings the application runs: a fixed flash
// frequency and energy, or a stepped program (start, end, step, flash
// duration, pause), and the table of the highest frequency allowed at
// each flash energy. Frequencies are in 0.1 Hz, times in 0.1 s, energies
// in mJ.
//
// One class in two roles: the application's settings object, which also
// holds the list of named programs, and each entry of that list.

#include <QString>

#include <array>
#include <vector>

class CVmDrv;

class CPhoticProgram
{
public:
    static constexpr int kTableRows = 4;
    /// Only three program sections exist in the settings.
    static constexpr int kMaxPrograms = 3;
    /// Bounds of the program values: frequencies, then times.
    static constexpr int kMaxProgramFrequency = 320;
    static constexpr int kMaxProgramTime = 600;

    /// Reads "Visual Stimulation" and "PhotoProgram", and takes the energy
    /// table of \a driver's stimulator (without a driver, the USB
    /// stimulator's). The program list is read on the first call only.
    void LoadSettings(const CVmDrv* driver = nullptr);
    /// Writes the chosen program's title and index and every program of
    /// the list; with \a values also the fixed frequency, energy, program
    /// switch and the program values in force.
    void SaveSettings(bool values) const;

    /// The energy allowed at \a frequency: that of the last table row whose
    /// highest frequency is at least \a frequency; 0 when none is.
    int AllowedEnergy(int frequency) const;
    /// The fixed frequency, held to 1..the first row's highest frequency;
    /// the energy is lowered to what the table allows there.
    void SetFrequency(int frequency);
    /// The energy of the row nearest to \a energy (the first on a tie); the
    /// frequency is lowered to that row's highest frequency.
    void SetEnergy(int energy);

    /// The program list (empty in the list's entries).
    std::vector<CPhoticProgram>& Programs() { return m_Programs; }
    const std::vector<CPhoticProgram>& Programs() const { return m_Programs; }
    /// The position of the chosen program in the list, -1 for none. Index 0
    /// stands for both "none" and the first program: then the title tells.
    int ChosenProgram() const;
    /// Takes program \a position's values, title and index; -1 goes back to
    /// the stored values with no program chosen.
    void ChooseProgram(int position);

    /// A number typed in tenths: the integer part of the text read as a
    /// decimal number times ten; 0 when it does not start with one.
    static int ReadTenths(const QString& text);
    /// Program frequencies held to 1..320, times to 1..600.
    static int HoldProgramFrequency(int value);
    static int HoldProgramTime(int value);

    /// The program values by number: 0 Start, 1 End, 2 Step (frequencies),
    /// 3 Duration, 4 Delay (times).
    static constexpr int kProgramValues = 5;
    static bool IsFrequencyValue(int which) { return which < 3; }
    int& ProgramValue(int which);
    int ProgramValue(int which) const;
    static int HoldProgramValue(int which, int value)
    {
        return IsFrequencyValue(which) ? HoldProgramFrequency(value) : HoldProgramTime(value);
    }
    /// \a text read in tenths and held to the bounds of value \a which.
    static int ReadProgramValue(int which, const QString& text);

    int Freq = 100;
    int Energy = 150;
    int Program = 1;
    QString Title;
    int Index = 0;
    int Start = 20;
    int End = 100;
    int Step = 40;
    int Duration = 20;
    int Delay = 10;

    int m_nRows = kTableRows;
    std::array<int, kTableRows> m_Energies{100, 150, 200, 250};
    std::array<int, kTableRows> m_MaxFrequencies{320, 200, 150, 100};

private:
    void ReadValues();
    void LoadPrograms();

    std::vector<CPhoticProgram> m_Programs;
};
