/*
 * Breaks text into lines, pieces, tokens, fields and numbers, with no state shared between calls.
 * Tokens from SplitTokens feed WalkCommaFields, which serves both comma-field readers, and lines
 * from SplitLines pass through FindLinesByName to GetNameValue. ParseNumber takes a text only as a
 * whole and evaluates a chain of mantissas, while the leading-number readers ignore what follows
 * the number. Output lists are cleared first, except by the comma-field readers, which append.
 */
#include "core/text/TextParse.h"

#include <charconv>
#include <cmath>
#include <vector>

int SplitLines(const QString& text, QStringList& out)
{
    out.clear();
    QString t = text;
    // CR LF must be folded before the lone CR; the other order would turn one CR LF into two line
    // ends.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    qsizetype pos = 0;
    while (pos < t.size()) {
        const qsizetype end = t.indexOf(QLatin1Char('\n'), pos);
        if (end < 0) {
            out.append(t.mid(pos));
            break;
        }
        out.append(t.mid(pos, end - pos));
        pos = end + 1;
    }
    return int(out.size());
}

int SplitByChar(const QString& text, QChar separator, QStringList& out)
{
    out.clear();
    qsizetype pos = 0;
    // Stops once pos reaches the size, so "a,,b," split at "," gives "a", "" and "b" with no
    // fourth piece.
    while (pos < text.size()) {
        const qsizetype end = text.indexOf(separator, pos);
        if (end < 0) {
            out.append(text.mid(pos));
            break;
        }
        out.append(text.mid(pos, end - pos));
        pos = end + 1;
    }
    return int(out.size());
}

int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

bool IsBlankChar(QChar c)
{
    const char16_t u = c.unicode();
    return u == '\t' || u == '\n' || u == '\r' || u == ' ';
}

bool IsPunctuationChar(QChar c)
{
    const char16_t u = c.unicode();
    return u == ',' || u == ';' || u == '=';
}

namespace {

// One mantissa of a number: the text up to an exponent letter or the end.
// "1e2e1" is the chain 1, 2, 1 read as 1 x 10^(2 x 10^1), evaluated from the
// right without recursion.
struct Mantissa {
    double value = 0.0;
    bool negative = false;
    // Tells a real 0 from a text such as "-" or ".", whose value is 0 as well.
    int digits = 0;
};

// Reads one mantissa from \a pos; sets \a pos to the exponent letter or the
// end. False on a character the rules refuse.
bool ReadMantissa(const QString& text, qsizetype& pos, Mantissa& m)
{
    const qsizetype start = pos;
    bool hex = false;
    // Offset of the point from start, -1 until one is seen; it also marks the digits that follow
    // as decimals.
    qsizetype point = -1;
    int decimals = 0;
    auto finish = [&] {
        if (decimals > 0)
            m.value /= std::pow(10.0, decimals);
        return m.digits > 0;
    };
    for (; pos < text.size(); ++pos) {
        const QChar c = text[pos];
        const qsizetype at = pos - start;
        // In a hexadecimal number "e" is the digit 14, not an exponent.
        if ((c == QLatin1Char('e') || c == QLatin1Char('E')) && !hex)
            return finish();
        if (c == QLatin1Char('-')) {
            if (at != 0)
                return false;
            m.negative = true;
            continue;
        }
        // The value read so far is kept when the number turns hexadecimal: "0x1F" goes on from 0,
        // and "10x5" from 10 to 10 * 16 + 5 = 165.
        if ((c == QLatin1Char('x') || c == QLatin1Char('X')) && at > 0
            && text[pos - 1] == QLatin1Char('0')) {
            if (point >= 0)
                return false;
            hex = true;
            continue;
        }
        if (c == QLatin1Char('.')) {
            if (hex || point >= 0)
                return false;
            point = at;
            continue;
        }
        if (hex) {
            const int d = HexDigitValue(c);
            if (d < 0)
                return false;
            m.value = m.value * 16 + d;
        } else {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            // All digits go into one whole number, divided once at the end,
            // so that "0.053" gives the double nearest to 0.053. Decimals
            // beyond the 17th significant digit cannot change the value.
            if (point < 0 || m.value < 1e17) {
                // Integer digits are taken even past 1e17 because each one raises the magnitude. A
                // decimal skipped there is not counted either, so the final division still fits
                // the digits taken.
                m.value = m.value * 10 + (c.unicode() - '0');
                if (point >= 0)
                    ++decimals;
            }
        }
        ++m.digits;
    }
    // Reaching the end succeeds even without digits; ParseNumber looks at m.digits to decide what
    // an empty mantissa means.
    finish();
    return true;
}

} // namespace

std::optional<long long> ParseLeadingInteger(const QString& text)
{
    // Clamping to this limit after each digit keeps value * 10 + 9 well inside long long for a run
    // of any length.
    constexpr long long kLimit = 1LL << 40;
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    const qsizetype first = i;
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min(value * 10 + (text[i].unicode() - '0'), kLimit);
    // No digit was consumed, as in "", "-" or "+x".
    if (i == first)
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<double> ReadLeadingDouble(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    // std::from_chars skips no white space and refuses a leading "+", so both are dealt with
    // before it is called.
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    double value = 0;
    if (std::from_chars(p, end, value).ec != std::errc())
        return std::nullopt;
    return negative ? -value : value;
}

double ParseLeadingDouble(const QString& text)
{
    return ReadLeadingDouble(text).value_or(0);
}

bool ParseNumber(const QString& text, double* value)
{
    // Holds the mantissas in reading order, 1.5 and 2 for "1.5E2". A text that ends in the
    // exponent letter, such as "1e", adds an empty last mantissa, which the evaluation below
    // refuses.
    std::vector<Mantissa> chain;
    qsizetype pos = 0;
    for (;;) {
        Mantissa m;
        if (!ReadMantissa(text, pos, m))
            return false;
        chain.push_back(m);
        if (pos >= text.size())
            break;
        ++pos; // the exponent letter
    }
    if (chain.size() == 1) {
        const Mantissa& m = chain.front();
        if (value)
            *value = m.negative ? -m.value : m.value;
        return m.digits > 0;
    }
    // Every exponent must itself be a number with digits, whole and small.
    double exponent = 0.0;
    // Goes from the last mantissa to the first, each result being the exponent of the one before.
    // For "1e2e1" the 1 turns 2 into 20, and 1 x 10^20 is stored at i == 0.
    for (size_t i = chain.size(); i-- > 0;) {
        const Mantissa& m = chain[i];
        if (m.digits == 0)
            return false;
        double v = m.negative ? -m.value : m.value;
        // The last mantissa has no exponent after it and is taken as it stands.
        if (i + 1 < chain.size())
            v *= std::pow(10.0, exponent);
        if (i == 0) {
            if (value)
                *value = v;
            return true;
        }
        // Applies to exponents only, since the first mantissa has already returned above. The
        // bound is checked on the scaled value, so "1e3e2" fails with an exponent of 300.
        if (v != std::floor(v) || v < -299 || v > 299)
            return false;
        exponent = v;
    }
    return false;
}

int SplitTokens(const QString& text, QStringList& out)
{
    out.clear();
    QString token;
    bool quoted = false;
    // Dropping empty tokens here lets each boundary call it freely; runs of blanks and an empty
    // pair of quotes yield nothing.
    auto flush = [&] {
        if (!token.isEmpty())
            out.append(token);
        token.clear();
    };
    for (const QChar c : text) {
        if (quoted) {
            if (c == QLatin1Char('"')) {
                flush();
                quoted = false;
            } else {
                token += c;
            }
        } else if (c == QLatin1Char('"')) {
            // An opening quote does not end the token in progress, but a closing one does: ab"c
            // d"e gives "abc d" and "e".
            quoted = true;
        } else if (IsBlankChar(c)) {
            flush();
        } else if (IsPunctuationChar(c)) {
            flush();
            out.append(QString(c));
        } else {
            token += c;
        }
    }
    // Also emits the text after a quote that was never closed, as one token.
    flush();
    return int(out.size());
}

namespace {

// The walk shared by both comma-field readers; false on two values in a row.
bool WalkCommaFields(const QString& text, QStringList& out)
{
    QStringList tokens;
    SplitTokens(text, tokens);
    const QString comma = QStringLiteral(",");
    // Starting as if a comma had just been read makes a leading comma yield an empty field: ",a"
    // gives "" and "a".
    QString previous = comma;
    bool ok = true;
    for (const QString& token : tokens) {
        if (token == comma) {
            // A value is appended only when the comma after it arrives; a comma right after
            // another stands for an empty field.
            out.append(previous == comma ? QString() : previous);
        } else if (previous != comma) {
            // ";" and "=" are tokens as well and count as values here, so "a=b" stops after "a".
            ok = false;
            break;
        }
        previous = token;
    }
    // Adds the value that no comma has closed. After an early stop this is the first of the two
    // neighbouring values, as previous has not moved on.
    if (!previous.isEmpty() && previous != comma)
        out.append(previous);
    return ok;
}

} // namespace

int SplitCommaFields(const QString& text, QStringList& out)
{
    WalkCommaFields(text, out);
    return int(out.size());
}

bool SplitCommaFieldsPadded(const QString& text, QStringList& out, int minCount)
{
    const bool ok = WalkCommaFields(text, out);
    // Fields already in out before the call count towards minCount, because the walk appends.
    while (out.size() < minCount)
        out.append(QString());
    return ok;
}

bool IsCommentLine(const QString& line)
{
    const QString t = line.trimmed();
    return t.isEmpty() || t.startsWith(QLatin1Char('#'));
}

bool GetSectionName(const QString& line, QString& name)
{
    name.clear();
    const QString t = line.trimmed();
    // "[]" is too short to hold a name; "[ ]" passes this test but trims to nothing and is refused
    // below.
    if (t.size() <= 2 || !t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
        return false;
    name = t.mid(1, t.size() - 2).trimmed();
    return !name.isEmpty();
}

int FindLinesByName(const QString& text, const QString& section, QStringList& out)
{
    QStringList lines;
    SplitLines(text, lines);
    out.clear();
    bool inside = false;
    QString name;
    for (const QString& line : lines) {
        // Each header decides anew whether the lines after it belong, so a section that occurs
        // twice contributes both blocks.
        if (GetSectionName(line, name))
            inside = name == section;
        else if (inside)
            out.append(line);
    }
    return int(out.size());
}

bool GetNameValue(const QString& text, const QString& section, const QString& key,
                  QString& value)
{
    value.clear();
    QStringList lines;
    FindLinesByName(text, section, lines);
    for (const QString& line : lines) {
        // Only the first "=" separates, so "k = a=b" has the value "a=b".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without "=" and those that end in it, and the search goes on. With a blank
        // after the "=" the line counts and gives an empty value.
        if (eq < 0 || eq + 1 >= line.size())
            continue;
        if (line.left(eq).trimmed() == key) {
            value = line.mid(eq + 1).trimmed();
            return true;
        }
    }
    return false;
}
