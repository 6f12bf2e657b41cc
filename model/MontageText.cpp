/*
 * Converts montages with their traces and pseudo-electrodes to text and back, and does the same
 * for hookups. Both readers empty their object first, go on after a bad line and return the first
 * error's message, or an empty string when there was none. An object read with an error therefore
 * still holds whatever could be read. The montage reader passes once through its sections, so
 * traces, pseudo-electrodes and general settings must come in that order.
 */
#include "model/MontageText.h"

#include "core/settings/CRegistryKey.h"
#include "core/strings/ResFormat.h"
#include "core/text/TextFormat.h"
#include "core/text/TextParse.h"
#include "model/CHookup.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The spelling is part of the stored format: a header spelled otherwise is not recognized, and it
// and the lines after it would be read as traces.
const QString kPseudoHeader = QStringLiteral("[PseudoElectordes]");
const QString kGeneralHeader = QStringLiteral("[General]");
const QString kOrderNumberKey = QStringLiteral("OrderNumber");

// The leading integer of a text, as the C library's atoi reads it, but
// saturated instead of undefined on overflow.
int LeadingInt(const QString& text)
{
    // Text without a leading integer gives 0, and 3000000000 is held at 2147483647.
    return int(std::clamp<long long>(ParseLeadingInteger(text).value_or(0),
                                     std::numeric_limits<int>::min(),
                                     std::numeric_limits<int>::max()));
}

// A colour index from any number: truncated toward zero, then held in 0..7
// because it indexes the eight trace colours.
int ColorIndex(double value)
{
    // The clamp comes before the cast, so a huge number stays defined: 2.9 gives 2, 9.7 gives 7
    // and -3 gives 0.
    return int(std::clamp(std::trunc(value), 0.0, 7.0));
}

QString LineMessage(const char* format, int line)
{
    return QString::fromUtf8(format).arg(line);
}

} // namespace

QString QuoteIfNeeded(const QString& name)
{
    for (const QChar c : name)
        if (IsBlankChar(c) || IsPunctuationChar(c))
            return QLatin1Char('"') + name + QLatin1Char('"');
    return name;
}

bool IsMontageTextName(const QString& name)
{
    return !name.contains(QLatin1Char(',')) && !name.contains(QLatin1Char('"'));
}

QString CheckMontageTextName(const QString& name)
{
    if (IsMontageTextName(name))
        return {};
    return FormatResString(IDS_MONTAGE_NAME_REFUSED, name);
}

QString CVmTrace::ToText() const
{
    // -1 marks a value that is not set. It becomes an empty field, which FromText skips, so the
    // new trace keeps its initial value; colour 0 is left out in the same way.
    auto number = [](double v) { return v == -1 ? QString() : FormatSignificant(v, 3); };
    // An absent field is empty; the line ends after the last present one.
    const QString fields[7] = {
        m_strFirst,          m_strSecond,       m_strName,
        m_nColor != 0 ? QString::number(m_nColor) : QString(),
        number(m_dHighPass), number(m_dLowPass), number(m_dSensitivity),
    };
    int n = 7;
    // Only trailing empty fields are dropped; one before a present field stays, because the reader
    // goes by position. With just Fp1 and A1 set, n falls from 7 to 2.
    while (n > 0 && fields[n - 1].isEmpty())
        --n;
    QString line;
    for (int i = 0; i < n; ++i) {
        line += fields[i];
        if (i + 1 < n)
            line += QLatin1Char(',');
        // The tab only lines up the columns; FromText trims it off each field.
        line += QLatin1Char('\t');
    }
    return line + QLatin1Char('\n');
}

QString PseudoEl::ToText() const
{
    QString line = QuoteIfNeeded(m_strName);
    for (const QString& electrode : m_electrodes)
        line += QStringLiteral(" ,") + QuoteIfNeeded(electrode);
    return line + QStringLiteral("\r\n");
}

QString CMontage::ToText() const
{
    QString text;
    for (qsizetype i = 0; i < m_traces.GetSize(); ++i)
        text += m_traces[i]->ToText();
    // Without pseudo-electrodes the header is left out too; the reader accepts the general header
    // straight after the traces.
    if (!m_pseudoEls.IsEmpty()) {
        text += kPseudoHeader + QLatin1Char('\n');
        for (qsizetype i = 0; i < m_pseudoEls.GetSize(); ++i)
            text += m_pseudoEls[i]->ToText();
    }
    return text + kGeneralHeader + QLatin1Char('\n') + kOrderNumberKey + QStringLiteral(", ")
           + QString::number(OrderNumber) + QLatin1Char('\n');
}

QString CMontage::FromText(const QString& text)
{
    RemoveAll();
    QString error;
    auto fail = [&error](const QString& message) {
        if (error.isEmpty())
            error = message;
    };
    QStringList lines;
    SplitLines(text, lines);
    // Shared by the three loops: each section's loop stops on the header that the next one tests,
    // so the index must not be reset or advanced between them.
    qsizetype i = 0;

    // Traces, up to the first header.
    for (; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (IsCommentLine(line))
            continue;
        if (line == kPseudoHeader || line == kGeneralHeader)
            break;
        QStringList fields = line.split(QLatin1Char(','));
        for (QString& f : fields)
            f = f.trimmed();
        // Short lines are padded so that the fixed indexes below are valid; fields beyond the
        // seventh are ignored.
        while (fields.size() < 7)
            fields.append(QString());
        auto* trace = new CVmTrace;
        // Added before its numbers are parsed, so a line with a bad number still leaves a trace
        // holding the fields read up to that point.
        AddTrace(trace);
        trace->m_strFirst = fields[0];
        trace->m_strSecond = fields[1];
        trace->m_strName = fields[2];
        static const char* const messages[] = {
            "(%1) 4-й параметр номер - цвет [0,7]",
            "(%1) 5-й параметр - ФНЧ Гц",
            "(%1) 6-й параметр - ФВЧ Гц",
            "(%1) 7-й параметр - чувствительность мкВ",
        };
        for (int f = 3; f < 7; ++f) {
            if (fields[f].isEmpty())
                continue;
            double value = 0;
            if (!ParseNumber(fields[f], &value)) {
                // Field f has message f - 3, so a bad colour (f = 3) reports the first one. The
                // break leaves the line's later numbers at their initial values.
                fail(LineMessage(messages[f - 3], int(i + 1)));
                break;
            }
            switch (f) {
            case 3: trace->m_nColor = ColorIndex(value); break;
            case 4: trace->m_dHighPass = value; break;
            case 5: trace->m_dLowPass = value; break;
            default: trace->m_dSensitivity = value; break;
            }
        }
    }

    QStringList fields;
    if (i < lines.size() && lines[i] == kPseudoHeader) {
        for (++i; i < lines.size(); ++i) {
            const QString& line = lines[i];
            if (IsCommentLine(line))
                continue;
            if (line == kGeneralHeader)
                break;
            fields.clear();
            // A line that yields no fields is reported and skipped, which also guarantees that
            // takeFirst below has a name to take.
            if (SplitCommaFields(line, fields) == 0) {
                fail(QStringLiteral("Пустой псевдоэлектрод"));
                continue;
            }
            auto* pseudo = new PseudoEl;
            // Taking the name out leaves just the electrodes in the list, so this has to precede
            // the next assignment.
            pseudo->m_strName = fields.takeFirst();
            pseudo->m_electrodes = fields;
            AddPseudoEl(pseudo);
        }
    }

    // Reset here so that a text without the general section does not keep the number of the
    // montage read before.
    OrderNumber = 0;
    if (i < lines.size() && lines[i] == kGeneralHeader) {
        for (++i; i < lines.size(); ++i) {
            if (IsCommentLine(lines[i]))
                continue;
            fields.clear();
            // Lines with another key or field count are ignored without an error; if the key is
            // repeated, the last one holds.
            if (SplitCommaFields(lines[i], fields) == 2 && fields[0] == kOrderNumberKey)
                OrderNumber = LeadingInt(fields[1]);
        }
    }
    return error;
}

QString CElectrode::ToText() const
{
    // The place (0, 0) counts as none, and such an electrode is written with two fields instead of
    // four.
    const CPoint place = GetPlace();
    if (place.x != 0 || place.y != 0)
        return m_strName + QStringLiteral(",\t ") + m_strConnector + QStringLiteral(", \t")
               + QString::number(place.x) + QStringLiteral(", \t") + QString::number(place.y)
               + QStringLiteral(" \r\n");
    return m_strName + QStringLiteral(", \t") + m_strConnector + QStringLiteral("\r\n");
}

QString CHookup::FromText(const QString& text)
{
    RemoveAllElectrodes();
    QString error;
    auto fail = [&error](const char* format, int line) {
        if (error.isEmpty())
            error = LineMessage(format, line);
    };
    QStringList lines, fields;
    SplitLines(text, lines);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNumber = int(i + 1);
        if (IsCommentLine(lines[i]))
            continue;
        fields.clear();
        if (!SplitCommaFieldsPadded(lines[i], fields, 4)) {
            fail("(%1) Параметры должны разделяться запятыми", lineNumber);
            continue;
        }
        if (fields[0].isEmpty()) {
            fail("(%1) Первый параметр должен быть именем электрода", lineNumber);
            continue;
        }
        // The first electrode of a name wins and the later line is dropped. A repeated connector
        // below is reported too, but that electrode is still added.
        if (FindElectrode(fields[0]) >= 0) {
            fail("(%1) Имя электрода дублируется", lineNumber);
            continue;
        }
        auto* electrode = new CElectrode;
        electrode->m_strName = fields[0];
        const QString& connector = fields[1];
        // An empty connector is not compared, so several electrodes may be without one.
        if (!connector.isEmpty()) {
            for (qsizetype e = 0; e < GetSize(); ++e)
                if (GetAt(e)->m_strConnector == connector) {
                    fail("(%1) Гнездо дублируется", lineNumber);
                    break;
                }
            electrode->m_strConnector = connector;
        }
        Add(electrode);
    }
    // Kept exactly as given, including lines that were skipped above.
    m_strText = text;
    // The electrodes in use come first, whatever the text's order.
    PackElectrodes();
    return error;
}
