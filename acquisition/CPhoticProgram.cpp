#include "acquisition/CPhoticProgram.h"

#include "core/settings/Profile.h"

namespace {

const QString kVisual = QStringLiteral("Visual Stimulation");
const QString kProgram = QStringLiteral("PhotoProgram");

} // namespace

void CPhoticProgram::LoadSettings()
{
    m_nRows = kTableRows;
    m_Energies = {100, 150, 200, 250};
    m_MaxFrequencies = {320, 200, 150, 100};
    Program = GetProfileInt(kVisual, QStringLiteral("Program"), 1);
    Freq = GetProfileInt(kVisual, QStringLiteral("Freq"), 100);
    Energy = GetProfileInt(kVisual, QStringLiteral("Energy"), 150);
    Start = GetProfileInt(kProgram, QStringLiteral("Start"), 20);
    End = GetProfileInt(kProgram, QStringLiteral("End"), 100);
    Step = GetProfileInt(kProgram, QStringLiteral("Step"), 40);
    Duration = GetProfileInt(kProgram, QStringLiteral("Duration"), 20);
    Delay = GetProfileInt(kProgram, QStringLiteral("Delay"), 10);
    Title = GetProfileString(kProgram, QStringLiteral("ProgTitle"));
    Index = GetProfileInt(kProgram, QStringLiteral("ProgIndexMinusOne"), 0);
}

int CPhoticProgram::AllowedEnergy(int frequency) const
{
    int energy = 0;
    for (int row = 0; row < m_nRows; ++row)
        if (m_MaxFrequencies[size_t(row)] >= frequency)
            energy = m_Energies[size_t(row)];
    return energy;
}
