/*
 * Maps electrode names to places on the head picture. The built-in coordinates are first written
 * out as text and then read by the same Load that takes any other table, so both follow one set of
 * parsing rules. Load fills two parallel lists, and GetPlace finds a name in the first and takes
 * the point at the same index from the second.
 */
#include "model/CElectrodePlaces.h"

#include "core/text/TextParse.h"

#include <algorithm>
#include <cmath>

namespace {

// Coordinates are offsets from the head's centre; GetPlace adds the 50 that makes them picture
// coordinates.
struct Place {
    const char* name;
    int x;
    int y;
};

// Left side, its mirror image on the right, then the midline and the old
// temporal names.
constexpr Place kDefaultPlaces[] = {
    {"Fp1", -15, -37}, {"AF3", -11, -27}, {"AF7", -22, -27}, {"F1", -8, -17},   {"F3", -16, -17},
    {"F5", -24, -17},  {"F7", -32, -17},  {"F9", -40, -17},  {"F11", -48, -17}, {"FC1", -9, -7},
    {"FC3", -18, -7},  {"FC5", -27, -7},  {"FT7", -36, -7},  {"FT9", -45, -7},  {"FT11", -53, -7},
    {"C1", -10, 3},    {"C3", -20, 3},    {"C5", -29, 3},    {"T7", -38, 3},    {"T9", -47, 3},
    {"CP1", -9, 13},   {"CP3", -18, 13},  {"CP5", -27, 13},  {"TP7", -36, 13},  {"TP9", -45, 13},
    {"P1", -8, 23},    {"P3", -16, 23},   {"P5", -24, 23},   {"P7", -32, 23},   {"PO3", -12, 33},
    {"PO7", -25, 33},  {"O1", -15, 43},   {"A1", -50, -5},

    {"Fp2", 15, -37},  {"AF4", 11, -27},  {"AF8", 22, -27},  {"F2", 8, -17},    {"F4", 16, -17},
    {"F6", 24, -17},   {"F8", 32, -17},   {"F10", 40, -17},  {"F12", 48, -17},  {"FC2", 9, -7},
    {"FC4", 18, -7},   {"FC6", 27, -7},   {"FT8", 36, -7},   {"FT10", 45, -7},  {"FT12", 53, -7},
    {"C2", 10, 3},     {"C4", 20, 3},     {"C6", 29, 3},     {"T8", 38, 3},     {"T10", 47, 3},
    {"CP2", 9, 13},    {"CP4", 18, 13},   {"CP6", 27, 13},   {"TP8", 36, 13},   {"TP10", 45, 13},
    {"P2", 8, 23},     {"P4", 16, 23},    {"P6", 24, 23},    {"P8", 32, 23},    {"PO4", 12, 33},
    {"PO8", 25, 33},   {"O2", 15, 43},    {"A2", 50, -5},

    {"Fpz", 0, -37},   {"AFz", 0, -27},   {"Fz", 0, -17},    {"FCz", 0, -7},    {"Cz", 0, 3},
    {"CPz", 0, 13},    {"Pz", 0, 23},     {"POz", 0, 33},    {"Oz", 0, 43},     {"T3", -38, 3},
    {"T4", 38, 3},     {"T5", -32, 23},   {"T6", 32, 23},
};

// Cuts towards zero, so -7.9 gives -7. The clamp keeps huge numbers within int range, where the
// cast is defined: 1e12 becomes 1000000000.
int ToInt(double v)
{
    return int(std::clamp(std::trunc(v), -1e9, 1e9));
}

} // namespace

QString CElectrodePlaces::DefaultText()
{
    QStringList lines;
    for (const Place& p : kDefaultPlaces) {
        const QString name = QString::fromLatin1(p.name);
        // As stored: these two lines have a blank after the name.
        const QChar gap = (name == QLatin1String("FT11") || name == QLatin1String("FT12"))
                              ? QLatin1Char(' ')
                              : QLatin1Char('\t');
        // A tab also follows y, so a line reads "Fp1", tab, "-15", tab, "-37", tab.
        lines.append(name + gap + QString::number(p.x) + QLatin1Char('\t') + QString::number(p.y)
                     + QLatin1Char('\t'));
    }
    return lines.join(QLatin1String("\r\n"));
}

const CElectrodePlaces& CElectrodePlaces::Default()
{
    // A function-local static is built on the first call, and the language guarantees this happens
    // once even with several threads.
    static const CElectrodePlaces table = [] {
        CElectrodePlaces t;
        t.Load(DefaultText());
        return t;
    }();
    return table;
}

void CElectrodePlaces::Load(const QString& text)
{
    m_names.clear();
    m_points.clear();
    QStringList lines, fields;
    SplitLines(text, lines);
    for (const QString& line : lines) {
        double x = 0, y = 0;
        // The field count is tested first because fields[1] and fields[2] exist only if it holds.
        // Name and point are added together after both numbers parse, which keeps the two lists in
        // step. Coordinates beyond 50 are not refused.
        if (SplitTokens(line, fields) == 3 && ParseNumber(fields[1], &x) && ParseNumber(fields[2], &y)) {
            m_names.append(fields[0]);
            m_points.emplace_back(ToInt(x), ToInt(y));
        }
    }
}

CPoint CElectrodePlaces::GetPlace(const QString& name) const
{
    // The search is case-sensitive and stops at the first match, so a later duplicate has no
    // effect.
    const qsizetype i = m_names.indexOf(name);
    if (i < 0)
        return {};
    // "Fp1" at (-15, -37) gives (35, 13). An entry at (-50, -50) would give (0, 0), the same as an
    // unlisted name.
    return {m_points[size_t(i)].x + 50, m_points[size_t(i)].y + 50};
}
