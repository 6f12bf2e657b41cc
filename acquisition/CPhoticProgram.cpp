#include "acquisition/CPhoticProgram.h"

#include "acquisition/CVmDrv.h"
#include "core/settings/Profile.h"

#include <algorithm>

namespace {

const QString kVisual = QStringLiteral("Visual Stimulation");
const QString kProgram = QStringLiteral("PhotoProgram");

} // namespace

void CPhoticProgram::LoadSettings(const CVmDrv* driver)
{
    // The members' initial values are the defaults of missing entries.
    *this = CPhoticProgram();
    Program = GetProfileInt(kVisual, QStringLiteral("Program"), Program);
    Freq = GetProfileInt(kVisual, QStringLiteral("Freq"), Freq);
    Energy = GetProfileInt(kVisual, QStringLiteral("Energy"), Energy);
    Start = GetProfileInt(kProgram, QStringLiteral("Start"), Start);
    End = GetProfileInt(kProgram, QStringLiteral("End"), End);
    Step = GetProfileInt(kProgram, QStringLiteral("Step"), Step);
    Duration = GetProfileInt(kProgram, QStringLiteral("Duration"), Duration);
    Delay = GetProfileInt(kProgram, QStringLiteral("Delay"), Delay);
    Title = GetProfileString(kProgram, QStringLiteral("ProgTitle"));
    Index = GetProfileInt(kProgram, QStringLiteral("ProgIndexMinusOne"), Index);
    if (!driver)
        return;
    const PhoticLimits limits = driver->GetPhoticLimits();
    m_nRows = std::clamp(limits.count, 0, kTableRows);
    for (int row = 0; row < m_nRows; ++row) {
        m_Energies[size_t(row)] = limits.energies[row];
        m_MaxFrequencies[size_t(row)] = limits.maxFrequencies[row];
    }
}

int CPhoticProgram::AllowedEnergy(int frequency) const
{
    int energy = 0;
    for (int row = 0; row < m_nRows; ++row)
        if (m_MaxFrequencies[size_t(row)] >= frequency)
            energy = m_Energies[size_t(row)];
    return energy;
}
