/*
 * Fixes what the text parsers accept, what they return and what they leave in their output
 * arguments, on failure as well as on success. Many tests start with a stale value or list to show
 * whether the call replaces it. The line, character and token splitters replace the caller's list,
 * whereas the comma field splitter appends to it, so its tests clear the list between calls.
 * Section lookups are run on one small text in which a section name occurs twice.
 */
#include "core/text/TextParse.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Builds the expected list. An empty item stays in it as an empty string, so dropped and kept
// empty fields can be told apart.
QStringList L(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* s : items)
        out.append(QString::fromUtf8(s));
    return out;
}

TEST(SplitLines, LineEnds)
{
    QStringList out{QStringLiteral("stale")};
    // "\r\n", a lone "\r" and "\n" each end one line, and the end after "c" does not open a
    // fourth.
    EXPECT_EQ(SplitLines(QStringLiteral("a\r\nb\rc\n"), out), 3);
    EXPECT_EQ(out, L({"a", "b", "c"}));
    EXPECT_EQ(SplitLines(QString(), out), 0);
    SplitLines(QStringLiteral("a\n\nb"), out);
    EXPECT_EQ(out, L({"a", "", "b"}));
    // The first "\r" ends "a", then "\r\n" counts as one end and closes an empty line.
    SplitLines(QStringLiteral("a\r\r\nb"), out);
    EXPECT_EQ(out, L({"a", "", "b"}));
}

TEST(SplitByChar, LeadingKeptTrailingDropped)
{
    QStringList out;
    // The leading comma yields an empty first field, but the trailing one yields none: three
    // fields, not four.
    EXPECT_EQ(SplitByChar(QStringLiteral(",a,b,"), QLatin1Char(','), out), 3);
    EXPECT_EQ(out, L({"", "a", "b"}));
    SplitByChar(QStringLiteral("a,,b"), QLatin1Char(','), out);
    EXPECT_EQ(out, L({"a", "", "b"}));
}

TEST(ParseNumber, Accepts)
{
    // An exponent is itself a number, read from the right: "1e2e1" is 1e(2e1), so 1e20, and
    // "2e0x1E" is 2e30. The digits before an "x" count as the higher hex places: "10x5" is 10 * 16
    // + 5 = 165. After the "x" an "E" is a digit, so "0x1E" is 30.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"12", 12},     {"-0.5", -0.5}, {".5", 0.5},       {"5.", 5},         {"1e-3", 1e-3},
        {"1.5E2", 150}, {"0x1F", 31},   {"1e2e1", 1e20},   {"10x5", 165},     {"0x1E", 30},
        {"0xE0", 224},  {"0xfe", 254},  {"-0x10", -16},    {"2e0x1E", 2e30},  {"1e-299", 1e-299},
        {"0", 0},       {"007", 7},     {"1.25e-1", 0.125},
        {"1.00000000000000000000000000000000000000000000000000000000000000000001", 1},
    };
    for (const auto& c : cases) {
        // No case has the value -777, so a parser that returned true without storing anything
        // would fail.
        double v = -777;
        EXPECT_TRUE(ParseNumber(QString::fromLatin1(c.text), &v)) << c.text;
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
    // Decimals give the nearest double, as a written literal does.
    for (const char* text : {"0.053", "0.1", "0.16", "123.456", "-0.3"}) {
        double v = 0;
        ASSERT_TRUE(ParseNumber(QString::fromLatin1(text), &v));
        EXPECT_EQ(v, std::strtod(text, nullptr)) << text;
    }
    // The result pointer may be null when only the syntax matters.
    EXPECT_TRUE(ParseNumber(QStringLiteral("3"), nullptr));
}

TEST(ParseNumber, RejectsAndLeavesValue)
{
    // Blanks and a leading plus are not skipped. Exponents of 300 and -300 are refused, though
    // -299 is accepted above. "1e1e1e1" fails for its size too: its exponent would be 1e10.
    for (const char* text : {"+1", " 1", "1 ", "1e", "1e2.5", "1e300", "1e-300", "0x1.5", "1.2.3",
                             "1-2", "e5", "x5", "1ex", "0x1G", "abc", "1e1e1e1", "1,5"}) {
        double v = -777;
        EXPECT_FALSE(ParseNumber(QString::fromLatin1(text), &v)) << text;
        EXPECT_EQ(v, -777) << text;
    }
    // These fail as well but store 0, so a caller cannot count on its old value surviving every
    // failure.
    for (const char* text : {"", "-", "."}) {
        double v = -777;
        EXPECT_FALSE(ParseNumber(QString::fromLatin1(text), &v)) << text;
        EXPECT_EQ(v, 0) << text;
    }
}

TEST(ParseLeadingInteger, AtoiPrefixHeldWithinBounds)
{
    // Leading blanks are skipped and reading stops at the first character that does not fit, so
    // "12.9" gives 12. Oversized numbers are held at plus or minus 2^40. Text without a leading
    // number gives nullopt, which a caller can tell from a real 0.
    const struct {
        const char* text;
        std::optional<long long> value;
    } cases[] = {
        {"42", 42},          {"  -7x", -7},     {"+3", 3},
        {"12.9", 12},        {"\t5 6", 5},      {"", std::nullopt},
        {"-", std::nullopt}, {"x1", std::nullopt},
        {"99999999999999999999", 1LL << 40},   {"-99999999999999999999", -(1LL << 40)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseLeadingInteger(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(ParseNumber, LongExponentChainDoesNotRecurse)
{
    // A parser that called itself for every exponent would nest 200000 deep here and could exhaust
    // the stack. Every exponent in the chain works out to 0, so the value is 1e0 = 1.
    QString text = QStringLiteral("1");
    for (int i = 0; i < 200000; ++i)
        text += QStringLiteral("e0");
    double v = -1;
    EXPECT_TRUE(ParseNumber(text, &v));
    EXPECT_EQ(v, 1);
}

TEST(CharClasses, HexBlankPunctuation)
{
    EXPECT_EQ(HexDigitValue(QLatin1Char('0')), 0);
    EXPECT_EQ(HexDigitValue(QLatin1Char('9')), 9);
    EXPECT_EQ(HexDigitValue(QLatin1Char('a')), 10);
    EXPECT_EQ(HexDigitValue(QLatin1Char('F')), 15);
    EXPECT_EQ(HexDigitValue(QLatin1Char('g')), -1);
    for (char c : {'\t', '\n', '\r', ' '})
        EXPECT_TRUE(IsBlankChar(QLatin1Char(c)));
    // The C library's isspace counts a vertical tab as blank, but this function does not.
    EXPECT_FALSE(IsBlankChar(QLatin1Char('\v')));
    for (char c : {',', ';', '='})
        EXPECT_TRUE(IsPunctuationChar(QLatin1Char(c)));
    EXPECT_FALSE(IsPunctuationChar(QLatin1Char(':')));
}

TEST(SplitTokens, QuotesAndPunctuation)
{
    QStringList out;
    // Punctuation is a token of its own and ends the word before it without a blank.
    EXPECT_EQ(SplitTokens(QStringLiteral("x=1 \"a b\" ;c"), out), 6);
    EXPECT_EQ(out, L({"x", "=", "1", "a b", ";", "c"}));
    // A quote inside a word does not split it: the quoted part is joined on, blank included.
    SplitTokens(QStringLiteral("a\"b c\""), out);
    EXPECT_EQ(out, L({"ab c"}));
    // An empty pair of quotes yields no token, so an empty value cannot be passed this way.
    SplitTokens(QStringLiteral("\"\" \t\r\n"), out);
    EXPECT_TRUE(out.isEmpty());
    SplitTokens(QStringLiteral("\"a,b\",c"), out);
    EXPECT_EQ(out, L({"a,b", ",", "c"}));
}

TEST(SplitCommaFields, FieldsAndStops)
{
    QStringList out;
    EXPECT_EQ(SplitCommaFields(QStringLiteral("a, ,b"), out), 3);
    EXPECT_EQ(out, L({"a", "", "b"}));
    out.clear();
    SplitCommaFields(QStringLiteral("a,,b,"), out);
    EXPECT_EQ(out, L({"a", "", "b"}));
    out.clear();
    // A second word in an unquoted field stops the reading: "a" is kept and "c" is never reached.
    SplitCommaFields(QStringLiteral("a b,c"), out);
    EXPECT_EQ(out, L({"a"}));
    out = L({"keep"});
    SplitCommaFields(QStringLiteral("\"two words\", x"), out);
    EXPECT_EQ(out, L({"keep", "two words", "x"}));

    out.clear();
    // The result tells whether the whole text was read, not whether four fields were found: the
    // stopped text gives false, while two complete fields below give true. The list is padded
    // either way.
    EXPECT_FALSE(SplitCommaFieldsPadded(QStringLiteral("a b,c"), out, 4));
    EXPECT_EQ(out, L({"a", "", "", ""}));
    out.clear();
    EXPECT_TRUE(SplitCommaFieldsPadded(QStringLiteral("Fp1, 1"), out, 4));
    EXPECT_EQ(out, L({"Fp1", "1", "", ""}));
}

TEST(Sections, NamesLinesAndValues)
{
    QString name;
    EXPECT_TRUE(GetSectionName(QStringLiteral(" [ Main ] "), name));
    EXPECT_EQ(name, QStringLiteral("Main"));
    EXPECT_FALSE(GetSectionName(QStringLiteral("[]"), name));
    EXPECT_FALSE(GetSectionName(QStringLiteral("[ ]"), name));
    // The failed calls have cleared the "Main" left by the first one.
    EXPECT_TRUE(name.isEmpty());
    EXPECT_FALSE(GetSectionName(QStringLiteral("Main]"), name));

    EXPECT_TRUE(IsCommentLine(QStringLiteral("  ")));
    EXPECT_TRUE(IsCommentLine(QStringLiteral("  # note")));
    EXPECT_FALSE(IsCommentLine(QStringLiteral("a # b")));

    const QString text = QStringLiteral("[Main]\na = 1\n[Other]\nb = 2\nc =\n[Main]\n# c\nc = 3\n");
    QStringList lines;
    // Both [Main] parts are gathered into one list, comment lines included. Section names are
    // case-sensitive.
    EXPECT_EQ(FindLinesByName(text, QStringLiteral("Main"), lines), 3);
    EXPECT_EQ(lines, L({"a = 1", "# c", "c = 3"}));
    EXPECT_EQ(FindLinesByName(text, QStringLiteral("main"), lines), 0);

    QString value = QStringLiteral("stale");
    EXPECT_TRUE(GetNameValue(text, QStringLiteral("Main"), QStringLiteral("c"), value));
    EXPECT_EQ(value, QStringLiteral("3"));
    // "b" exists only in [Other], and the failed lookup clears the "3" found before.
    EXPECT_FALSE(GetNameValue(text, QStringLiteral("Main"), QStringLiteral("b"), value));
    EXPECT_TRUE(value.isEmpty());
    // "c =" has no value and is reported as not found.
    EXPECT_FALSE(GetNameValue(text, QStringLiteral("Other"), QStringLiteral("c"), value));
    EXPECT_TRUE(GetNameValue(text, QStringLiteral("Other"), QStringLiteral("b"), value));
}

} // namespace
