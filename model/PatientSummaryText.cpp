#include "model/PatientSummaryText.h"

#include "core/text/TextParse.h"

#include <limits>
#include <optional>
#include <vector>

namespace {

const QString kSummaryKey = QStringLiteral("Summery:");

// The leading integer of \a text; none without digits or beyond 16 bits.
std::optional<short> LeadingShort(const QString& text)
{
    const std::optional<long long> value = ParseLeadingInteger(text);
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

void ParseSummaryText(const QString& text, CFileSummary& summary)
{
    // Line starts after the first line; the lines before the summary's hold
    // the keys, so a summary's own text cannot stand in for a key.
    std::vector<qsizetype> starts;
    QString summaryText;
    for (qsizetype pos = text.indexOf(u'\n'); pos >= 0; pos = text.indexOf(u'\n', pos + 1)) {
        const qsizetype start = pos + 1;
        if (QStringView(text).mid(start).startsWith(kSummaryKey)) {
            summaryText = text.mid(start + kSummaryKey.size());
            break;
        }
        starts.push_back(start);
    }
    auto value = [&](const QString& key) -> QString {
        for (const qsizetype start : starts) {
            if (!QStringView(text).mid(start).startsWith(key))
                continue;
            const qsizetype from = start + key.size();
            qsizetype to = text.indexOf(u'\n', from);
            if (to < 0)
                to = text.size();
            if (to > from && text[to - 1] == u'\r')
                --to;
            return text.mid(from, to - from);
        }
        return {};
    };

    summary.m_strFirst = value(QStringLiteral("FirstName:"));
    summary.m_strFamily = value(QStringLiteral("SecondName:"));
    summary.m_strSecond = value(QStringLiteral("MidName:"));
    const std::optional<short> year = LeadingShort(value(QStringLiteral("BirthYear:")));
    summary.m_nYear = year && *year != 0 ? *year : short(-1);
    summary.m_nMonth = InRange(LeadingShort(value(QStringLiteral("BirthMonth:"))), 1, 12);
    summary.m_nDay = InRange(LeadingShort(value(QStringLiteral("BirthDay:"))), 1, 31);
    summary.m_nSex = InRange(LeadingShort(value(QStringLiteral("Female:"))), 0, 1);
    const std::optional<short> left = LeadingShort(value(QStringLiteral("Lefthanded:")));
    summary.m_nLeftHanded = left && *left != 0 ? 1 : 0;
    summary.m_strID = value(QStringLiteral("ID:"));
    summary.m_strSummary = summaryText;
}
