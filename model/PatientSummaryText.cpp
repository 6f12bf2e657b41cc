/*
 * Writes a patient summary as lines of key and value, reads it back, and turns birth date texts
 * into numbers. The free summary text comes last because it may hold line breaks and runs to the
 * end. Reading gathers the values first and changes the caller's summary only if some key was
 * found. A number that is missing or out of range becomes -1, except the left-handed flag, which
 * becomes 0.
 */
#include "model/PatientSummaryText.h"

#include "core/text/TextParse.h"
#include "platform/COleDateTime.h"
#include "platform/COleDateTimeSpan.h"

#include <limits>
#include <optional>
#include <vector>

namespace {

// Must stay equal to the last key written by FormatSummaryText, or the summary would not be found
// again.
const QString kSummaryKey = QStringLiteral("Summery:");

// The leading integer of \a text; none without digits or beyond 16 bits.
std::optional<short> LeadingShort(const QString& text)
{
    const std::optional<long long> value = ParseLeadingInteger(text);
    // Checked before the cast, so 40000 gives none instead of wrapping to a negative number.
    if (!value || *value < std::numeric_limits<short>::min()
        || *value > std::numeric_limits<short>::max())
        return std::nullopt;
    return short(*value);
}

short InRange(std::optional<short> v, int lo, int hi)
{
    return v && *v >= lo && *v <= hi ? *v : short(-1);
}

} // namespace

QString FormatSummaryText(const CFileSummary& s)
{
    return QStringLiteral("Patient info\r\nFirstName:") + s.m_strFirst
           + QStringLiteral("\r\nSecondName:") + s.m_strFamily
           + QStringLiteral("\r\nMidName:") + s.m_strSecond
           + QStringLiteral("\r\nBirthYear:") + s.GetYearText()
           + QStringLiteral("\r\nBirthMonth:") + s.GetMonthText()
           + QStringLiteral("\r\nBirthDay:") + s.GetDayText()
           + QStringLiteral("\r\nFemale:") + QString::number(s.m_nSex)
           + QStringLiteral("\r\nLefthanded:") + QString::number(s.m_nLeftHanded)
           + QStringLiteral("\r\nID:") + s.m_strID
           + QStringLiteral("\r\nSummery:") + s.m_strSummary;
}

bool ParseSummaryText(const QString& text, CFileSummary& summary)
{
    // Line starts after the first line; the lines before the summary's hold
    // the keys, so a summary's own text cannot stand in for a key.
    std::vector<qsizetype> starts;
    QString summaryText;
    bool found = false;
    // Lines are found by the newline before them, so a key on the very first line, where the title
    // stands, is not seen.
    for (qsizetype pos = text.indexOf(u'\n'); pos >= 0; pos = text.indexOf(u'\n', pos + 1)) {
        const qsizetype start = pos + 1;
        if (QStringView(text).mid(start).startsWith(kSummaryKey)) {
            summaryText = text.mid(start + kSummaryKey.size());
            found = true;
            break;
        }
        starts.push_back(start);
    }
    auto value = [&](const QString& key) -> QString {
        // The first line that starts with the key wins; later repeats are ignored.
        for (const qsizetype start : starts) {
            if (!QStringView(text).mid(start).startsWith(key))
                continue;
            // Set even when the value is empty: a text with bare keys still counts as a summary.
            found = true;
            const qsizetype from = start + key.size();
            qsizetype to = text.indexOf(u'\n', from);
            if (to < 0)
                to = text.size();
            // Drops the CR of a CRLF ending, so "ID:7" gives "7"; the length test keeps an empty
            // value from reaching back into the key.
            if (to > from && text[to - 1] == u'\r')
                --to;
            return text.mid(from, to - from);
        }
        return {};
    };
    const QString first = value(QStringLiteral("FirstName:"));
    const QString family = value(QStringLiteral("SecondName:"));
    const QString second = value(QStringLiteral("MidName:"));
    const QString year = value(QStringLiteral("BirthYear:"));
    const QString month = value(QStringLiteral("BirthMonth:"));
    const QString day = value(QStringLiteral("BirthDay:"));
    const QString female = value(QStringLiteral("Female:"));
    const QString leftHanded = value(QStringLiteral("Lefthanded:"));
    const QString id = value(QStringLiteral("ID:"));
    if (!found)
        return false;

    // From here each field is overwritten: a key that was missing empties its text.
    summary.m_strFirst = first;
    summary.m_strFamily = family;
    summary.m_strSecond = second;
    summary.m_nYear = YearFromText(year);
    summary.m_nMonth = MonthFromText(month);
    summary.m_nDay = DayFromText(day);
    summary.m_nSex = InRange(LeadingShort(female), 0, 1);
    const std::optional<short> left = LeadingShort(leftHanded);
    // Any number but 0 counts as left-handed, whereas the sex above accepts just 0 and 1.
    summary.m_nLeftHanded = left && *left != 0 ? 1 : 0;
    summary.m_strID = id;
    summary.m_strSummary = summaryText;
    return true;
}

short DayFromText(const QString& text)
{
    return InRange(LeadingShort(text), 1, 31);
}

short MonthFromText(const QString& text)
{
    return InRange(LeadingShort(text), 1, 12);
}

short YearFromText(const QString& text)
{
    const std::optional<short> year = LeadingShort(text);
    // A year of 0 counts as not given.
    return year && *year != 0 ? *year : short(-1);
}

bool IsBirthdayAllowed(int year, int month, int day, const COleDateTime& now)
{
    COleDateTime lastSecond;
    // Refuses dates the calendar lacks, such as 30 February, which DayFromText and MonthFromText
    // let through separately.
    if (lastSecond.SetDateTime(year, month, day, 23, 59, 59) != 0 || !lastSecond.IsValid())
        return false;
    // Today's last second is less than a day ahead, so today passes. At noon, tomorrow's is about
    // 1.5 days ahead and is refused.
    return (lastSecond - now).GetTotalDays() < 1.0;
}
