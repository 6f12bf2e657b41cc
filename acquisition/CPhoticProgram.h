#pragma once
// The photic stimulation settings the application runs: a fixed flash
// frequency and energy, or a stepped program (start, end, step, flash
// duration, pause), and the table of the highest frequency allowed at
// each flash energy. Frequencies are in 0.1 Hz, times in 0.1 s, energies
// in mJ.

#include <QString>

#include <array>

class CVmDrv;

class CPhoticProgram
{
public:
    static constexpr int kTableRows = 4;

    /// Reads "Visual Stimulation" and "PhotoProgram", and takes the energy
    /// table of \a driver's stimulator (without a driver, the USB
    /// stimulator's).
    void LoadSettings(const CVmDrv* driver = nullptr);

    /// The energy allowed at \a frequency: that of the last table row whose
    /// highest frequency is at least \a frequency; 0 when none is.
    int AllowedEnergy(int frequency) const;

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
};
