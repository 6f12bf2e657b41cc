#pragma once
// How an electrode's impedance shows: its colour and label by the limits of
// "ImpedanceSettings", and when the impedance window beeps.

#include "platform/WinTypes.h"

#include <QString>

#include <optional>

/// The "ImpedanceSettings" values (kilo-ohms, minutes, seconds).
struct ImpedanceSettings {
    int yellow = 10;      // "Yellow": the yellow zone starts here
    int red = 20;         // "Red": the red zone starts here
    int sound = 0;        // "Sound": beep while an electrode is red
    int autoCheck = 0;    // "Auto": the views open the check on their own
    int autoInterval = 10; // "AutoInterval": minutes between checks
    int autoDuration = 5;  // "AutoDuration": seconds a check stays open

    static ImpedanceSettings Load();
    void Save() const;
    bool operator==(const ImpedanceSettings&) const = default;
};

/// A driver's value for an electrode it has not measured yet.
inline constexpr double kImpedanceNotMeasured = -1000.0;
/// A driver's value for an open contact (or over scale).
inline constexpr double kImpedanceOpen = 1000.0;

inline constexpr COLORREF kImpedanceNoConnector = RGB(192, 192, 192);
inline constexpr COLORREF kImpedanceWhite = RGB(255, 255, 255);
inline constexpr COLORREF kImpedanceBlack = RGB(0, 0, 0);
inline constexpr COLORREF kImpedanceRed = RGB(255, 0, 0);
inline constexpr COLORREF kImpedanceYellow = RGB(255, 255, 0);
inline constexpr COLORREF kImpedanceGreen = RGB(0, 255, 0);

struct ImpedanceLook {
    COLORREF fill = kImpedanceWhite;
    QString label; // empty: none
};

/// The look of an electrode with (\a connector) or without an amplifier
/// input; \a value empty when nothing was measured yet.
ImpedanceLook LookOfImpedance(bool connector, std::optional<double> value, const ImpedanceSettings& limits);

/// Whether a value counts for the beep: at or above "Red" (an open contact
/// too).
inline bool IsImpedanceBad(double value, const ImpedanceSettings& limits)
{
    return value >= limits.red;
}

/// Paces the beep of the impedance window: while some electrode stays bad
/// it sounds at every eighth update of the values, and at once on the first
/// bad update after a good spell of seven or more.
class ImpedanceBeepPacer
{
public:
    /// One update of the values; true when it beeps.
    bool Update(bool bad, bool soundOn)
    {
        if (m_count++ > 6 && soundOn && bad) {
            m_count = 0;
            return true;
        }
        return false;
    }

private:
    int m_count = 0;
};
