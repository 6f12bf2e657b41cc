/*
 * Moves the calibrator's mode, frequency and amplitude between the members and the profile.
 */
#include "acquisition/CCalibratorSettings.h"

#include "core/settings/Profile.h"

void CCalibratorSettings::Load()
{
    // Missing entries fall back to a fresh object's values, such as 1000 for Freq, not to those
    // now held.
    const CCalibratorSettings defaults;
    Mode = GetProfileInt(kSection, QStringLiteral("Mode"), defaults.Mode);
    Freq = GetProfileInt(kSection, QStringLiteral("Freq"), defaults.Freq);
    Amp = GetProfileInt(kSection, QStringLiteral("Amp"), defaults.Amp);
}

void CCalibratorSettings::Save() const
{
    WriteProfileInt(kSection, QStringLiteral("Mode"), Mode);
    WriteProfileInt(kSection, QStringLiteral("Freq"), Freq);
    WriteProfileInt(kSection, QStringLiteral("Amp"), Amp);
}
