// The trace dialog's fields as texts: filled from a trace, read back, and
// what is refused.

#include "core/strings/StringTable.h"
#include "model/CVmTrace.h"
#include "model/TraceProperties.h"

#include <gtest/gtest.h>

#include <clocale>

TEST(TraceProperties, TextToDoubleReadsAsTheCLibraryWhateverTheLocale)
{
    // A locale whose decimal point is a comma must not change the reading.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    struct Case {
        const char* text;
        double value;
    };
    // Leading blanks and trailing text are skipped, so "  0.5Hz" reads 0.5 and "3,5" stops at the
    // comma with 3. A zero is accepted here where the text starts with the digit: "00" gives 0,
    // but " 0" and "-0" give the fallback -1, as do "1e999", "inf" and "nan".
    const Case cases[] = {
        {"", -1},      {"7 ", 7},       {"  0.5Hz", 0.5}, {"+2.5", 2.5}, {"-3", -3},
        {"1e2", 100},  {"abc", -1},     {"0", 0},         {"0.0", 0},    {" 0", -1},
        {"-0", -1},    {"1e999", -1},   {"inf", -1},      {"nan", -1},   {"3,5", 3},
        {" 12x", 12},  {"00", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextToDouble(QString::fromLatin1(c.text), -1), c.value) << c.text;
    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // name was copied into a string because a later setlocale call may overwrite the one returned
    // earlier.
    std::setlocale(LC_NUMERIC, previous.c_str());
}

// Goes the full way round: trace to texts, some texts edited, texts back to the trace. Fields not
// edited go through their shown text as well, so the way back can change them.
TEST(TraceProperties, FilledFromATraceAndTakenBack)
{
    CVmTrace trace;
    trace.m_strFirst = QStringLiteral("Fp1");
    trace.m_strSecond = QStringLiteral("A1");
    trace.m_dSensitivity = 7;
    trace.m_dHighPass = 0.0531;
    trace.m_nColor = 5;
    TraceProperties p = TracePropertiesOf(trace, {QStringLiteral("Cz")});
    EXPECT_EQ(p.sensitivity, QStringLiteral("7 "));
    EXPECT_EQ(p.highPass, QStringLiteral("0.053 ")) << "three significant digits, as the view shows";
    EXPECT_EQ(p.lowPass, QString()) << "the view's setting shows empty";
    EXPECT_EQ(p.choices, QStringList({"Cz"}));

    p.first = QStringLiteral("Avg");
    p.lowPass = QStringLiteral("35");
    p.sensitivity.clear();
    p.color = -1;
    ApplyTraceProperties(p, trace);
    EXPECT_EQ(trace.m_strFirst, QStringLiteral("Avg"));
    EXPECT_EQ(trace.m_dLowPass, 35);
    EXPECT_EQ(trace.m_dSensitivity, -1) << "empty: the view's setting";
    // Nobody edited this field, yet the trace now holds the rounded number: 0.0531 was shown as
    // "0.053 " and that text was read back.
    EXPECT_DOUBLE_EQ(trace.m_dHighPass, 0.053);
    EXPECT_EQ(trace.m_nColor, 5) << "no colour chosen keeps the colour";
}

TEST(TraceProperties, RefusedFields)
{
    struct Case {
        const char* what;
        TraceProperties props;
        int field; // -1: taken
    };
    // The values fill TraceProperties by position: choices, first, second, sensitivity, the two
    // filter texts, colour, name. Reordering its members would shift the texts without an error.
    // "abc" is taken because it reads as no number, while "-5" reads as a number and is refused.
    const Case cases[] = {
        {"plain", {{}, "Fp1", "A1", "7", "", "", 0, "Front"}, -1},
        {"a comma in the first electrode", {{}, "Fp1,", "A1", "", "", "", 0, ""}, 0},
        {"a quote in the second", {{}, "Fp1", "A\"1", "", "", "", 0, ""}, 1},
        {"a comma in the name", {{}, "Fp1", "", "", "", "", 0, "a,b"}, 2},
        {"sensitivity 0", {{}, "Fp1", "", "0", "", "", 0, ""}, 3},
        {"negative sensitivity", {{}, "Fp1", "", "-5", "", "", 0, ""}, 3},
        {"no number is the view's setting", {{}, "Fp1", "", "abc", "", "", 0, ""}, -1},
    };
    for (const Case& c : cases) {
        int field = -1;
        const QString message = CheckTraceProperties(c.props, &field);
        // An empty message means the fields were taken, and field then does not count. Otherwise
        // field holds the refused one: 0 first, 1 second, 2 name, 3 sensitivity.
        EXPECT_EQ(message.isEmpty() ? -1 : field, c.field) << c.what;
    }
    int field = -1;
    EXPECT_EQ(CheckTraceProperties({{}, "Fp1", "", "0", "", "", 0, ""}, &field),
              LoadStr(IDS_SENSITIVITY_REFUSED));
}

TEST(TraceProperties, SeveralTracesShowWhatTheyShareAndKeepWhatIsLeftMixed)
{
    CVmTrace a, b, c;
    // The three start out equal; the lines below then make sensitivity, low pass and colour
    // differ, while first and high pass stay shared.
    for (CVmTrace* t : {&a, &b, &c}) {
        t->m_strFirst = QStringLiteral("Fp1");
        t->m_dHighPass = 0.5;
        t->m_nColor = 2;
    }
    a.m_dSensitivity = b.m_dSensitivity = 7;
    c.m_dSensitivity = 10;
    b.m_nColor = 3;
    a.m_dLowPass = 70.001; // shows as "70" like b's and c's, yet differs
    b.m_dLowPass = c.m_dLowPass = 70.002;
    // Tells apart two fields that both show empty: one where the traces differ, and one where they
    // share the view's setting. ApplyTraceProperties needs the same flags to know which empty
    // field to leave alone.
    MixedTraceFields mixed;
    const TraceProperties common =
        CommonTraceProperties({&a, &b, &c}, QStringList{"Fp1", "A1"}, &mixed);
    EXPECT_EQ(common.choices, (QStringList{"Fp1", "A1"}));
    EXPECT_EQ(common.first, QStringLiteral("Fp1"));
    EXPECT_FALSE(mixed.first);
    EXPECT_EQ(common.sensitivity, QString());
    EXPECT_TRUE(mixed.sensitivity);
    EXPECT_EQ(common.highPass, QStringLiteral("0.5 "));
    EXPECT_EQ(common.lowPass, QString());
    EXPECT_TRUE(mixed.lowPass);
    EXPECT_EQ(common.color, -1);
    EXPECT_TRUE(mixed.color);

    // Left empty, the mixed fields keep each trace's own value; an emptied
    // common field goes back to the view's setting.
    TraceProperties typed = common;
    // Sensitivity and high pass are now both empty, but only sensitivity is flagged as mixed. So
    // sensitivity stays 7, 7 and 10, while high pass goes from 0.5 to -1 in each trace.
    typed.highPass.clear();
    for (CVmTrace* t : {&a, &b, &c})
        ApplyTraceProperties(typed, mixed, *t);
    EXPECT_EQ(a.m_dSensitivity, 7);
    EXPECT_EQ(b.m_dSensitivity, 7);
    EXPECT_EQ(c.m_dSensitivity, 10);
    EXPECT_EQ(a.m_dLowPass, 70.001);
    EXPECT_EQ(b.m_nColor, 3);
    EXPECT_EQ(c.m_nColor, 2);
    EXPECT_EQ(a.m_dHighPass, -1);

    // The flags still say mixed, but a typed text or a chosen colour wins over them, so the three
    // traces become equal.
    typed.sensitivity = QStringLiteral("5");
    typed.color = 6;
    for (CVmTrace* t : {&a, &b, &c})
        ApplyTraceProperties(typed, mixed, *t);
    for (const CVmTrace* t : {&a, &b, &c}) {
        EXPECT_EQ(t->m_dSensitivity, 5);
        EXPECT_EQ(t->m_nColor, 6);
    }
}
