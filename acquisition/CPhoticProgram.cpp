/*
 * Loads, edits and stores the flash settings and the list of stepped programs. LoadSettings takes
 * the energy table from the driver, reads the values in force through ReadValues and fills the
 * list once through LoadPrograms. SetFrequency and SetEnergy each fit the other value to the
 * table, which works only while the highest frequencies fall from row to row. ChooseProgram copies
 * a list entry into the values in force, and SaveSettings writes the list and, on request, those
 * values.
 */
#include "acquisition/CPhoticProgram.h"

#include "acquisition/CVmDrv.h"
#include "acquisition/PhoticStrings.h"
#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "core/text/TextParse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

const QString kVisual = QStringLiteral("Visual Stimulation");
const QString kProgram = QStringLiteral("PhotoProgram");
const QString kPrograms = QStringLiteral("PhotoStimulationPrograms");
const QString kTotal = QStringLiteral("ProgramsTotal");
const QString kTitle = QStringLiteral("Title");
const QString kIndex = QStringLiteral("ProgIndexMinusOne");

QString ProgramSection(int number)
{
    return QStringLiteral("PhotoStimulationProgram %1").arg(number);
}

struct ValueField {
    const char* name;
    int CPhoticProgram::*field;
};
// The order is the numbering ProgramValue uses, and IsFrequencyValue counts on the three
// frequencies coming first.
const ValueField kValueFields[] = {
    {"Start", &CPhoticProgram::Start},       {"End", &CPhoticProgram::End},
    {"Step", &CPhoticProgram::Step},         {"Duration", &CPhoticProgram::Duration},
    {"Delay", &CPhoticProgram::Delay},
};

// The values of the program section \a number (1..3), their defaults those
// of the built-in program of that number.
void ReadProgramValues(CPhoticProgram& program, const QString& section, int number)
{
    const CPhoticProgram defaults;
    for (const ValueField& v : kValueFields) {
        // Section 3 without a Duration gets 60, the same as the built-in program LoadPrograms
        // makes at k = 2.
        const int fallback = v.field == &CPhoticProgram::Duration ? 20 * number : defaults.*v.field;
        program.*v.field = GetProfileInt(section, QLatin1String(v.name), fallback);
    }
}

void WriteProgramValues(const CPhoticProgram& program, const QString& section)
{
    for (const ValueField& v : kValueFields)
        WriteProfileInt(section, QLatin1String(v.name), program.*v.field);
}

} // namespace

void CPhoticProgram::LoadSettings(const CVmDrv* driver)
{
    const CPhoticProgram defaults;
    m_nRows = defaults.m_nRows;
    m_Energies = defaults.m_Energies;
    m_MaxFrequencies = defaults.m_MaxFrequencies;
    if (driver) {
        const PhoticLimits limits = driver->GetPhoticLimits();
        // A count of 0 leaves no table: SetEnergy then does nothing and SetFrequency holds to
        // kMaxProgramFrequency alone.
        m_nRows = std::clamp(limits.count, 0, kTableRows);
        for (int row = 0; row < m_nRows; ++row) {
            m_Energies[size_t(row)] = limits.energies[row];
            m_MaxFrequencies[size_t(row)] = limits.maxFrequencies[row];
        }
    }
    ReadValues();
    if (m_Programs.empty())
        LoadPrograms();
}

void CPhoticProgram::ReadValues()
{
    // The members' initial values are the defaults of missing entries.
    const CPhoticProgram defaults;
    Program = GetProfileInt(kVisual, QStringLiteral("Program"), defaults.Program);
    Freq = GetProfileInt(kVisual, QStringLiteral("Freq"), defaults.Freq);
    Energy = GetProfileInt(kVisual, QStringLiteral("Energy"), defaults.Energy);
    for (const ValueField& v : kValueFields)
        this->*v.field = GetProfileInt(kProgram, QLatin1String(v.name), defaults.*v.field);
    Title = GetProfileString(kProgram, QStringLiteral("ProgTitle"));
    Index = GetProfileInt(kProgram, kIndex, defaults.Index);
}

void CPhoticProgram::LoadPrograms()
{
    const int total = std::min(GetProfileInt(kPrograms, kTotal, 0), kMaxPrograms);
    if (total <= 0) {
        const QString prefix = LoadStr(IDS_PHOTIC_PROGRAM_TITLE);
        for (int k = 0; k < kMaxPrograms; ++k) {
            CPhoticProgram& program = m_Programs.emplace_back();
            program.Title = prefix + QStringLiteral(" %1").arg(k + 1);
            program.Index = k;
            program.Duration = 20 * k + 20;
        }
        return;
    }
    // A section whose start is 0 holds no program: those after it move up,
    // and what is missing at the end repeats the last section.
    int section = 0;
    // With a total of 3 and a Start of 0 in section 2, the sections taken are 1, 3 and 3: the last
    // round counts to 4 and is held to 3. The search stops at section 3 without testing its Start.
    // A missing Start reads as 20, so that section counts as a program.
    for (int k = 0; k < total; ++k) {
        do
            ++section;
        while (section < kMaxPrograms && GetProfileInt(ProgramSection(section), QStringLiteral("Start"), 20) == 0);
        const int number = std::min(section, kMaxPrograms);
        CPhoticProgram& program = m_Programs.emplace_back();
        ReadProgramValues(program, ProgramSection(number), number);
        program.Title = GetProfileString(ProgramSection(number), kTitle);
        // The position is used, not the stored index, because ChosenProgram takes Index as a place
        // in this list.
        program.Index = k;
    }
}

void CPhoticProgram::SaveSettings(bool values) const
{
    // Without these writes the stored values stay as they were, and ChooseProgram with -1 can go
    // back to them.
    if (values) {
        WriteProfileInt(kVisual, QStringLiteral("Program"), Program);
        WriteProfileInt(kVisual, QStringLiteral("Freq"), Freq);
        WriteProfileInt(kVisual, QStringLiteral("Energy"), Energy);
        WriteProgramValues(*this, kProgram);
    }
    WriteProfileString(kProgram, QStringLiteral("ProgTitle"), Title);
    WriteProfileInt(kProgram, kIndex, Index);
    for (size_t k = 0; k < m_Programs.size(); ++k) {
        const QString section = ProgramSection(int(k) + 1);
        WriteProfileString(section, kTitle, m_Programs[k].Title);
        WriteProfileInt(section, kIndex, m_Programs[k].Index);
        WriteProgramValues(m_Programs[k], section);
    }
    WriteProfileInt(kPrograms, kTotal, int(m_Programs.size()));
}

int CPhoticProgram::AllowedEnergy(int frequency) const
{
    int energy = 0;
    // There is no break, so the last fitting row wins. In the default table a frequency of 180
    // fits rows 0 and 1, which gives 150; 330 fits none and gives 0.
    for (int row = 0; row < m_nRows; ++row)
        if (m_MaxFrequencies[size_t(row)] >= frequency)
            energy = m_Energies[size_t(row)];
    return energy;
}

void CPhoticProgram::SetFrequency(int frequency)
{
    const int highest = m_nRows > 0 ? m_MaxFrequencies[0] : kMaxProgramFrequency;
    // std::clamp needs an upper bound not below the lower one, hence the floor of 1 under highest.
    Freq = std::clamp(frequency, 1, std::max(highest, 1));
    const int allowed = AllowedEnergy(Freq);
    // The energy is lowered but not raised: at 180 in the default table 250 drops to 150, while
    // 100 stays.
    if (m_nRows > 0 && allowed < Energy)
        Energy = allowed;
}

void CPhoticProgram::SetEnergy(int energy)
{
    if (m_nRows <= 0)
        return;
    int best = 0;
    // The strict comparison keeps the earlier row on a tie: 125 lies 25 from both 100 and 150 and
    // becomes 100.
    for (int row = 1; row < m_nRows; ++row)
        if (std::abs(m_Energies[size_t(row)] - energy) < std::abs(m_Energies[size_t(best)] - energy))
            best = row;
    Energy = m_Energies[size_t(best)];
    Freq = std::min(Freq, m_MaxFrequencies[size_t(best)]);
}

int CPhoticProgram::ChosenProgram() const
{
    const int count = int(m_Programs.size());
    if (Index > 0)
        return Index < count ? Index : -1;
    if (Title.isEmpty())
        return -1;
    for (int k = 0; k < count; ++k)
        if (m_Programs[size_t(k)].Title == Title)
            return k;
    return -1;
}

void CPhoticProgram::ChooseProgram(int position)
{
    if (position < 0 || position >= int(m_Programs.size())) {
        ReadValues();
        // ReadValues has just brought back the stored title and index, so they are cleared after
        // it, not before.
        Title.clear();
        Index = 0;
        return;
    }
    const CPhoticProgram& program = m_Programs[size_t(position)];
    for (const ValueField& v : kValueFields)
        this->*v.field = program.*v.field;
    Title = program.Title;
    Index = program.Index;
}

int CPhoticProgram::ReadTenths(const QString& text)
{
    // Decimal fractions such as 2.3 are a hair below their value in binary:
    // the nudge keeps 2.3 from reading as 22 tenths.
    const double tenths = ParseLeadingDouble(text) * 10.0;
    if (!std::isfinite(tenths))
        return 0;
    // The value is cut, not rounded: 2.39 gives 23.
    const double whole = std::trunc(tenths + (tenths >= 0 ? 1e-6 : -1e-6));
    // The bounds keep the conversion within int, outside which it is undefined.
    return int(std::clamp(whole, -1e9, 1e9));
}

// The lower bound also keeps a typed Start off 0, which LoadPrograms would take for an empty
// section.
int CPhoticProgram::HoldProgramFrequency(int value)
{
    return std::clamp(value, 1, kMaxProgramFrequency);
}

int CPhoticProgram::HoldProgramTime(int value)
{
    return std::clamp(value, 1, kMaxProgramTime);
}

int& CPhoticProgram::ProgramValue(int which)
{
    // Numbers out of range land on the nearest end: -1 is Start, 9 is Delay.
    return this->*kValueFields[std::clamp(which, 0, kProgramValues - 1)].field;
}

int CPhoticProgram::ProgramValue(int which) const
{
    return this->*kValueFields[std::clamp(which, 0, kProgramValues - 1)].field;
}

// A text of 70 reads as 700 tenths, held to 320 for Start and to 600 for Duration.
int CPhoticProgram::ReadProgramValue(int which, const QString& text)
{
    return HoldProgramValue(which, ReadTenths(text));
}
