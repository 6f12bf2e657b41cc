#pragma once
// The calibrator's settings (section "Calibrator"): kept and stored for the
// devices that have one; nothing in the program acts on them yet.

#include <QString>

class CCalibratorSettings
{
public:
    static inline const QString kSection = QStringLiteral("Calibrator");

    void Load();
    void Save() const;

    int Mode = 0;
    int Freq = 1000; // Hz, 250..50000
    int Amp = 100;   // 1..500
    int On = 0;
};
