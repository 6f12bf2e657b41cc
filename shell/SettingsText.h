#pragma once
// The texts of the settings pages that hold numbers: the value lists of the
// tool-bar combos and the band frequencies of the spectral maps. Both are
// read without the user's locale, so that "0.15" means the same in every
// language.

#include <QString>

namespace SettingsText {

/// The most values a scale list keeps.
constexpr int kMaxScaleValues = 256;
/// Band frequencies are held within 0 .. this many Hz.
constexpr double kMaxBandFrequency = 100000.0;

/// A scale list as the tables page shows and stores it: the numbers of
/// \a text (blanks separate them, ",", ";" and "=" stand alone, each token
/// read as far as it is a number), those at or below 0 and the words left
/// out, the first 256 kept, in ascending order, each with three significant
/// digits and a blank after it (one that then shows as 0 left out too):
/// "30 15 abc 60,5" gives "5 15 30 60 ".
QString NormalizeScaleTable(const QString& text);

/// A band frequency as its edit shows it: tenths cut, not rounded ("12.2"
/// for 12.25), empty when below a tenth.
QString FormatBandFrequency(double hz);
/// What a band frequency edit holds, read as far as it is a number: "7,5"
/// is 7. Text that is no number reads 0; below 0 reads 0 and above the
/// limit as the limit, since a band's stored form holds neither.
double ParseBandFrequency(const QString& text);

/// A whole number as a settings page's edit takes it: decimal digits with an
/// optional sign and blanks around them, within \a minimum .. \a maximum;
/// false (and \a value untouched) for anything else.
bool ParseWholeNumber(const QString& text, int& value, int minimum, int maximum);

} // namespace SettingsText
