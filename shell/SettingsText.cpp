/*
 * Turns typed numbers into the form the settings keep and back into text. Values that are not
 * finite or lie out of range are clamped, dropped or refused here, so callers get only usable
 * ones.
 */
#include "shell/SettingsText.h"

#include "core/text/TextFormat.h"
#include "core/text/TextParse.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace SettingsText {

QString NormalizeScaleTable(const QString& text)
{
    QStringList tokens;
    SplitTokens(text, tokens);
    std::vector<double> values;
    for (const QString& token : tokens) {
        // Only accepted values count towards the limit; skipped words do not use it up.
        if (int(values.size()) == kMaxScaleValues)
            break;
        const double v = ParseLeadingDouble(token);
        // A step of 0 or less would divide by zero in the views.
        if (std::isfinite(v) && v > 0)
            values.push_back(v);
    }
    std::sort(values.begin(), values.end());
    QString out;
    for (double v : values) {
        // Three significant digits show a value below 0.0005 as "0", which
        // the settings would read as no value.
        const QString shown = FormatValueUnit(v, QString());
        if (ParseLeadingDouble(shown) > 0)
            out += shown;
    }
    return out;
}

QString FormatBandFrequency(double hz)
{
    const double clamped = std::isfinite(hz) ? std::clamp(hz, 0.0, kMaxBandFrequency) : 0.0;
    // 12.25 gives 122 tenths, shown as "12.2"; the clamp before it keeps the cast within range.
    const long long tenths = static_cast<long long>(std::trunc(clamped * 10.0));
    if (tenths == 0)
        return {};
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

double ParseBandFrequency(const QString& text)
{
    const double v = ParseLeadingDouble(text);
    // Positive infinity reads as the limit; negative infinity and NaN read as 0.
    if (!std::isfinite(v))
        return v > 0 ? kMaxBandFrequency : 0.0;
    return std::clamp(v, 0.0, kMaxBandFrequency);
}

bool ParseWholeNumber(const QString& text, int& value, int minimum, int maximum)
{
    bool ok = false;
    const int read = text.trimmed().toInt(&ok);
    if (!ok || read < minimum || read > maximum)
        return false;
    // Written only after every check, so a refused text leaves the caller's value alone.
    value = read;
    return true;
}

} // namespace SettingsText
