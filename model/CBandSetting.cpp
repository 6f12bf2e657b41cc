/*
 * Converts one band's switch, name and frequency range to and from a single comma-separated
 * profile entry. Load fetches the entry's text and hands it to FromText, which tells the stored
 * layouts apart by where their commas stand; Save writes what ToText builds. Every layout has its
 * first comma at index 1, so the switch must stay a single digit for a saved band to load back.
 */
#include "model/CBandSetting.h"

#include "core/settings/Profile.h"
#include "core/text/TextParse.h"

#include <QRegularExpression>

#include <cmath>

namespace {

const QString kSection = QStringLiteral("Map");

QString entryName(int index)
{
    return QStringLiteral("Band%1").arg(index);
}

// The number at the start of the text, as the C library's conversions read
// it ("08.0,13" gives 8), but never with the user's decimal comma.
double leadingNumber(QStringView text, bool fraction)
{
    qsizetype end = 0;
    while (end < text.size() && IsBlankChar(text[end]))
        ++end;
    const qsizetype start = end;
    if (end < text.size() && (text[end] == u'-' || text[end] == u'+'))
        ++end;
    while (end < text.size() && text[end].isDigit())
        ++end;
    if (fraction && end < text.size() && text[end] == u'.') {
        ++end;
        while (end < text.size() && text[end].isDigit())
            ++end;
    }
    double value = 0;
    QString number = text.mid(start, end - start).toString();
    if (number.startsWith(u'+'))
        number.remove(0, 1);
    // Text without a usable number, such as an empty field, counts as 0 instead of failing the
    // whole band.
    if (!ParseNumber(number, &value))
        return 0;
    return value;
}

bool commasAt(const QString& text, std::initializer_list<int> positions)
{
    for (int p : positions)
        if (text.size() <= p || text[p] != u',')
            return false;
    return true;
}

// Tenths of a frequency, cut. The small allowance keeps 8.1 (stored as
// 8.0999...) from becoming 8.0.
int tenths(double hz)
{
    return int(std::trunc(hz * 10 + 1e-6));
}

// Pads the whole part to two digits so that the commas fall where FromText looks: 8.1 gives 81
// tenths and "08.1". 100 gives "100.0", which shifts them and needs the pattern there.
QString tenthsText(double hz)
{
    const int t = tenths(hz);
    return QStringLiteral("%1.%2").arg(t / 10, 2, 10, QLatin1Char('0')).arg(std::abs(t % 10));
}

} // namespace

bool CBandSetting::Load(int index)
{
    return FromText(GetProfileString(kSection, entryName(index)));
}

void CBandSetting::Save(int index) const
{
    WriteProfileString(kSection, entryName(index), ToText());
}

bool CBandSetting::FromText(const QString& text)
{
    const QStringView all(text);
    // "1,08,13," is the shortest match, with an empty name. The name is all that follows the third
    // comma, so it may contain commas itself.
    if (text.size() >= 8 && commasAt(text, {1, 4, 7})) {
        m_bEnabled = int(leadingNumber(all, false));
        m_fLow = int(leadingNumber(all.mid(2), false));
        m_fHigh = int(leadingNumber(all.mid(5), false));
        m_strName = text.mid(8);
        return true;
    }
    if (text.size() >= 12 && commasAt(text, {1, 6, 11})) {
        m_bEnabled = int(leadingNumber(all, false));
        m_fLow = leadingNumber(all.mid(2), true);
        m_fHigh = leadingNumber(all.mid(7), true);
        m_strName = text.mid(12);
        return true;
    }
    // Our own writing of a band at 100 Hz or more: without this it would
    // never load back.
    static const QRegularExpression wide(QStringLiteral("^(\\d),(\\d{2,}\\.\\d),(\\d{2,}\\.\\d),"));
    const QRegularExpressionMatch m = wide.match(text);
    if (m.hasMatch()) {
        m_bEnabled = m.captured(1).toInt();
        m_fLow = leadingNumber(m.capturedView(2), true);
        m_fHigh = leadingNumber(m.capturedView(3), true);
        m_strName = text.mid(m.capturedEnd(0));
        return true;
    }
    return false;
}

QString CBandSetting::ToText() const
{
    // The three texts go into one arg call, which fills their places in a single pass; chained
    // calls would also replace a "%4" inside an inserted text.
    return QStringLiteral("%1,%2,%3,%4").arg(m_bEnabled).arg(tenthsText(m_fLow), tenthsText(m_fHigh), m_strName);
}
