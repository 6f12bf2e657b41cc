/*
 * Fills the impedance page's template and formats the list of numbers its script polls for. Both
 * go through the electrodes in the same order, so the n-th set_cell call belongs to the n-th
 * number, and the measurement count comes after the last of them.
 */
#include "server/ImpedancePage.h"

#include "platform/Cp1251.h"
#include "server/LiveText.h"

#include <algorithm>
#include <cmath>
#include <climits>

namespace {

// A name inside the script's double quotes: quotes, backslashes and tags
// cannot end the string or the script.
QByteArray ScriptString(const QString& name)
{
    QByteArray out;
    for (const char c : cp1251::fromUnicode(name)) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '<') {
            // The escape takes exactly two hex digits, so a digit after it stays separate: "<1"
            // becomes "\x3c1".
            out += "\\x3c";
            continue;
        }
        // Without the cast, Cyrillic letters would be negative where char is signed and would be
        // dropped.
        if (static_cast<unsigned char>(c) < 0x20)
            continue;
        out += c;
    }
    return out;
}

} // namespace

QByteArray BuildImpedancePage(QByteArray page, const std::vector<LiveFrameReader::Channel>& electrodes,
                              int red, int yellow)
{
    QByteArray cells;
    QByteArray data;
    int maxCol = 0;
    int maxRow = 0;
    for (const LiveFrameReader::Channel& e : electrodes) {
        cells += "set_cell(";
        livetext::AppendInt(cells, e.row);
        cells += ", ";
        livetext::AppendInt(cells, e.col);
        cells += ", \"";
        cells += ScriptString(e.name);
        cells += "\", data[i++]);\r\n";
        maxCol = std::max(maxCol, e.col);
        maxRow = std::max(maxRow, e.row);
        data += data.isEmpty() ? "0" : ",0";
    }
    // Columns and rows count from 0, hence the 1 added; an empty list gives a grid of 1 by 1.
    page.replace("/*ncols*/", QByteArray::number(maxCol + 1));
    page.replace("/*nrows*/", QByteArray::number(maxRow + 1));
    page.replace("/*red_limit*/", QByteArray::number(red));
    page.replace("/*yellow_limit*/", QByteArray::number(yellow));
    page.replace("/*data*/", data);
    // Comes last, so that placeholder text within an electrode's name is not replaced.
    page.replace("/*set_cell*/", cells);
    return page;
}

QByteArray FormatImpedanceValues(const std::vector<double>& values, int electrodes, int count)
{
    QByteArray body("[");
    for (int i = 0; i < electrodes; ++i) {
        // With 3 electrodes, values 12.9 and -4 and count 7, the result is "[12,-1,-1,7]". The
        // negated comparison below also turns NaN into -1.
        const double v = size_t(i) < values.size() ? values[size_t(i)] : -1.0;
        // Truncated as the page expects, held within an int.
        const long long shown = !(v >= 0.0) ? -1 : v >= double(INT_MAX) ? INT_MAX : static_cast<long long>(v);
        livetext::AppendInt(body, shown);
        body += ',';
    }
    livetext::AppendInt(body, count);
    body += ']';
    return body;
}
