/*
 * Keeps the impedance settings in the profile and turns one electrode's reading into a fill colour
 * and a label. Load and Save share the section and entry names, so a setting has to be added to
 * both. LookOfImpedance works only from the limits it is passed.
 */
#include "acquisition/ImpedanceLook.h"

#include "core/settings/Profile.h"

namespace {

const QString kSection = QStringLiteral("ImpedanceSettings");

} // namespace

ImpedanceSettings ImpedanceSettings::Load()
{
    ImpedanceSettings s;
    // The member's initial value serves as the default, so a missing entry leaves it in place.
    s.yellow = GetProfileInt(kSection, QStringLiteral("Yellow"), s.yellow);
    s.red = GetProfileInt(kSection, QStringLiteral("Red"), s.red);
    s.sound = GetProfileInt(kSection, QStringLiteral("Sound"), s.sound);
    s.autoCheck = GetProfileInt(kSection, QStringLiteral("Auto"), s.autoCheck);
    s.autoInterval = GetProfileInt(kSection, QStringLiteral("AutoInterval"), s.autoInterval);
    s.autoDuration = GetProfileInt(kSection, QStringLiteral("AutoDuration"), s.autoDuration);
    return s;
}

void ImpedanceSettings::Save() const
{
    WriteProfileInt(kSection, QStringLiteral("Yellow"), yellow);
    WriteProfileInt(kSection, QStringLiteral("Red"), red);
    WriteProfileInt(kSection, QStringLiteral("Sound"), sound);
    WriteProfileInt(kSection, QStringLiteral("Auto"), autoCheck);
    WriteProfileInt(kSection, QStringLiteral("AutoInterval"), autoInterval);
    WriteProfileInt(kSection, QStringLiteral("AutoDuration"), autoDuration);
}

ImpedanceLook LookOfImpedance(bool connector, std::optional<double> value, const ImpedanceSettings& limits)
{
    if (!connector)
        return {kImpedanceNoConnector, {}};
    if (!value)
        return {kImpedanceWhite, {}};
    const double v = *value;
    ImpedanceLook look;
    // The marker values are tested before the limits, or 1000 would show red under the default
    // limits. Red comes before yellow because 25 passes both defaults, 20 and 10.
    if (v == kImpedanceNotMeasured)
        look.fill = kImpedanceWhite;
    else if (v == kImpedanceOpen)
        look.fill = kImpedanceBlack;
    else if (v >= limits.red)
        look.fill = kImpedanceRed;
    else if (v >= limits.yellow)
        look.fill = kImpedanceYellow;
    else if (v >= 0)
        look.fill = kImpedanceGreen;
    else
        look.fill = kImpedanceWhite;
    // Zero gets a label, both markers get none; 12.34 shows as "12.3".
    if (v >= 0 && v < kImpedanceOpen)
        look.label = QString::number(v, 'f', 1);
    return look;
}
