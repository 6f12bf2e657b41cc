/*
 * Pins the plain-text formats of montages, hookups and electrode places by comparing exact
 * strings, values and messages. Montage tests build objects in memory, write them with ToText and
 * read them back with FromText, or feed hand-written text straight to FromText. An empty returned
 * string means success; otherwise it holds the message, and what was read stays available for
 * checking. Electrode lines also depend on a process-wide application service, so a fake one lives
 * only within the scope that needs it.
 */
#include "model/CElectrodePlaces.h"
#include "model/CHookup.h"
#include "model/MontageText.h"

#include "tests/model/ModelTestUtil.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Sets only the two electrode names, so the remaining fields keep their unset defaults and stay
// out of the written line. The tests pass the heap object to AddTrace and never delete it.
CVmTrace* Trace(const QString& first, const QString& second = {})
{
    auto* t = new CVmTrace;
    t->m_strFirst = first;
    t->m_strSecond = second;
    return t;
}

TEST(MontageText, WorkedExample)
{
    CMontage m;
    CVmTrace* t = Trace(QStringLiteral("Fp1"), QStringLiteral("A1"));
    t->m_nColor = 2;
    t->m_dHighPass = 0.5;
    t->m_dLowPass = 35;
    t->m_dSensitivity = 7;
    m.AddTrace(t);
    m.AddTrace(Trace(QStringLiteral("Cz")));
    auto* avg = new PseudoEl;
    avg->m_strName = QStringLiteral("Avg");
    avg->m_electrodes = QStringList{QStringLiteral("Fp1"), QStringLiteral("Fp2")};
    m.AddPseudoEl(avg);
    m.OrderNumber = 3;

    // Fields go out by position: the unnamed trace leaves an empty third field to keep the colour
    // fourth, while Cz drops its unset tail altogether. Trace lines end in LF, pseudo-electrode
    // lines in CR LF. The section header's spelling is part of the format.
    const QString text = m.ToText();
    EXPECT_EQ(text, QStringLiteral("Fp1,\tA1,\t,\t2,\t0.5,\t35,\t7\t\nCz\t\n[PseudoElectordes]\n"
                                   "Avg ,Fp1 ,Fp2\r\n[General]\nOrderNumber, 3\n"));

    CMontage back;
    back.m_strName = QStringLiteral("kept");
    EXPECT_EQ(back.FromText(text), QString());
    // m was never named, so the name given to back is cleared before the two are compared.
    back.m_strName.clear();
    EXPECT_TRUE(back.IsEqual(m));
    EXPECT_EQ(back.OrderNumber, 3);
}

TEST(MontageText, RoundTripNormalisesWhatTheTextCannotHold)
{
    CMontage m;
    CVmTrace* t = Trace(QStringLiteral("F3"), QStringLiteral("Avg"));
    t->m_strName = QStringLiteral("Лобный");
    t->m_dHighPass = 0.0531;
    t->m_dLowPass = 150.7;
    t->m_dSensitivity = 0.16;
    t->m_dNotch = 50;
    t->m_nActive = 0;
    m.AddTrace(t);
    m.AddTrace(new CVmTrace); // nothing set: an empty line, lost on reading

    CMontage back;
    EXPECT_EQ(back.FromText(m.ToText()), QString());
    ASSERT_EQ(back.GetTraceCount(), 1);
    const CVmTrace* b = back.TraceAt(0);
    EXPECT_EQ(b->m_strName, QStringLiteral("Лобный"));
    // Filter values lose precision on the way: 0.0531 comes back as 0.053, and 150.7 is cut to
    // 150, not rounded to 151.
    EXPECT_EQ(b->m_dHighPass, 0.053);
    EXPECT_EQ(b->m_dLowPass, 150);
    EXPECT_EQ(b->m_dSensitivity, 0.16);
    // Notch and the active flag have no place in the text, so 50 and 0 come back as the defaults 0
    // and 1.
    EXPECT_EQ(b->m_dNotch, 0);
    EXPECT_EQ(b->m_nActive, 1);
    EXPECT_EQ(b->m_nColor, 0);
    EXPECT_EQ(back.OrderNumber, 0);
}

TEST(MontageText, ErrorTable)
{
    const struct {
        const char* text;
        const char* error;
        int traces;
    } cases[] = {
        {"Fp1, A1, , x\n", "(1) 4-й параметр номер - цвет [0,7]", 1},
        {"\n# c\nFp1, A1, , 1, 0.5x\n", "(3) 5-й параметр - ФНЧ Гц", 1},
        {"Fp1\nO1,,,,,35Hz\n", "(2) 6-й параметр - ФВЧ Гц", 2},
        {"Fp1,,,,,,+7\n", "(1) 7-й параметр - чувствительность мкВ", 1},
        {"a\nb\nc,,,,x\nd\ne,,,,,,x\n", "(3) 5-й параметр - ФНЧ Гц", 5},
        {"Cz\n[PseudoElectordes]\n\"\"\n[General]\n", "Пустой псевдоэлектрод", 1},
        {"Cz,\t,\t,\t0x1E,\t1e1,\t-1\n", "", 1},
    };
    for (const auto& c : cases) {
        CMontage m;
        EXPECT_EQ(m.FromText(QString::fromUtf8(c.text)), QString::fromUtf8(c.error)) << c.text;
        EXPECT_EQ(m.GetTraceCount(), c.traces) << c.text;
    }
}

TEST(MontageText, ErrorKeepsWhatWasReadBefore)
{
    CMontage m;
    EXPECT_FALSE(m.FromText(QStringLiteral("Fp1, A1, , 3, 0.5, x, 7\n")).isEmpty());
    ASSERT_EQ(m.GetTraceCount(), 1);
    const CVmTrace* t = m.TraceAt(0);
    EXPECT_EQ(t->GetDisplayName(), QStringLiteral("Fp1-A1"));
    EXPECT_EQ(t->m_nColor, 3);
    EXPECT_EQ(t->m_dHighPass, 0.5);
    // Reading of the line stops at the bad sixth field, so the valid 7 after it is never stored
    // and both values stay at -1, unset.
    EXPECT_EQ(t->m_dLowPass, -1);
    EXPECT_EQ(t->m_dSensitivity, -1);
}

// Out-of-range colours are clamped to 0..7 without an error, even 1e200, which no int can hold;
// fractions are cut, so 6.9 gives 6.
TEST(MontageText, ColourIsHeldInRange)
{
    CMontage m;
    EXPECT_EQ(m.FromText(QStringLiteral("a,,,9\nb,,,-3\nc,,,1e200\nd,,,6.9\n")), QString());
    ASSERT_EQ(m.GetTraceCount(), 4);
    EXPECT_EQ(m.TraceAt(0)->m_nColor, 7);
    EXPECT_EQ(m.TraceAt(1)->m_nColor, 0);
    EXPECT_EQ(m.TraceAt(2)->m_nColor, 7);
    EXPECT_EQ(m.TraceAt(3)->m_nColor, 6);
}

TEST(MontageText, Sections)
{
    CMontage m;
    // A header with a trailing blank is a trace line.
    m.FromText(QStringLiteral("[General] \nOrderNumber, 5\n"));
    ASSERT_EQ(m.GetTraceCount(), 2);
    EXPECT_EQ(m.TraceAt(0)->m_strFirst, QStringLiteral("[General]"));
    EXPECT_EQ(m.OrderNumber, 0);

    // Traces after the general section are not read; the last order line wins.
    m.FromText(QStringLiteral("A\n[General]\nOrderNumber, 2\nB\nOrderNumber, 12abc\nOrderNumber\n"));
    EXPECT_EQ(m.GetTraceCount(), 1);
    // Unlike trace fields, the order number tolerates trailing letters: 12abc replaces 2 with 12.
    // The final line has no value and leaves 12 in place.
    EXPECT_EQ(m.OrderNumber, 12);
    m.FromText(QStringLiteral("A\n[General]\nOrderNumber, 99999999999\n"));
    EXPECT_EQ(m.OrderNumber, std::numeric_limits<int>::max()) << "saturated, not wrapped";

    // A stale value shows that each read starts afresh: text without a general section resets the
    // order to 0.
    m.OrderNumber = 9;
    m.FromText(QStringLiteral("A\nB\n"));
    EXPECT_EQ(m.OrderNumber, 0);
    EXPECT_TRUE(m.m_pseudoEls.IsEmpty());

    // The general section may follow the traces directly; CR LF ends lines too.
    m.FromText(QStringLiteral("A\r\n[PseudoElectordes]\r\n\"Two words\", \"F 1\", F2\r\n\r\n"
                              "Avg,Fp1\r\n[General]\r\nOrderNumber, -4"));
    // The blank line between the two pseudo-electrodes is skipped, and the last line is read
    // although no line end follows it.
    ASSERT_EQ(m.m_pseudoEls.GetSize(), 2);
    EXPECT_EQ(m.m_pseudoEls[0]->m_strName, QStringLiteral("Two words"));
    EXPECT_EQ(m.m_pseudoEls[0]->m_electrodes, (QStringList{QStringLiteral("F 1"), QStringLiteral("F2")}));
    EXPECT_EQ(m.OrderNumber, -4);
}

TEST(MontageText, PseudoNamesWithBlanksSurvive)
{
    CMontage m;
    auto* p = new PseudoEl;
    p->m_strName = QStringLiteral("Left side");
    p->m_electrodes = QStringList{QStringLiteral("F3"), QStringLiteral("C 3"), QStringLiteral("a=b")};
    m.AddPseudoEl(p);
    // Names containing a blank or an equals sign are quoted on writing, and the quotes are removed
    // on reading.
    EXPECT_EQ(p->ToText(), QStringLiteral("\"Left side\" ,F3 ,\"C 3\" ,\"a=b\"\r\n"));
    CMontage back;
    EXPECT_EQ(back.FromText(m.ToText()), QString());
    EXPECT_TRUE(back.IsEqual(m));
}

TEST(MontageText, NamesTheTextCannotCarryAreRefused)
{
    for (const char* name : {"Fp1", "Two words", "a=b", "Лоб", ""})
        EXPECT_TRUE(CheckMontageTextName(QString::fromUtf8(name)).isEmpty()) << name;
    // Quoting can't rescue a comma or a double quote, so such names are refused with a message
    // that quotes them. An empty name passes.
    for (const char* name : {"a,b", "say \"x\"", ","}) {
        EXPECT_FALSE(IsMontageTextName(QString::fromUtf8(name))) << name;
        EXPECT_TRUE(CheckMontageTextName(QString::fromUtf8(name)).contains(QString::fromUtf8(name)));
    }
}

TEST(HookupText, ElectrodeLines)
{
    CElectrode e;
    e.m_strName = QStringLiteral("Fp1");
    e.m_strConnector = QStringLiteral("1");
    // Without an application the built-in place table answers: Fp1 is at
    // (-15, -37) around the centre.
    EXPECT_EQ(e.ToText(), QStringLiteral("Fp1,\t 1, \t35, \t13 \r\n"));
    e.m_strName = QStringLiteral("X9");
    EXPECT_EQ(e.ToText(), QStringLiteral("X9, \t1\r\n"));

    modeltest::FakeApp app;
    // Places from the application are written as they are, without the shift by 50, and an x of 0
    // still counts as a place.
    app.places.insert(QStringLiteral("X9"), CPoint(0, 7));
    EXPECT_EQ(e.ToText(), QStringLiteral("X9,\t 1, \t0, \t7 \r\n"));
    e.m_strName = QStringLiteral("Fp1");
    // While an application is registered, the built-in table isn't consulted, so Fp1 loses its
    // coordinates.
    EXPECT_EQ(e.ToText(), QStringLiteral("Fp1, \t1\r\n"));
}

TEST(HookupText, ReadingAndMessages)
{
    CHookup h;
    h.ActiveSize = 7;
    const QString text = QStringLiteral("Fp1, 1\nFp2, 1\n# note\n\nO1\n");
    // A duplicate connector is reported, yet the electrode keeps it and reading goes on to O1.
    EXPECT_EQ(h.FromText(text), QStringLiteral("(2) Гнездо дублируется"));
    ASSERT_EQ(h.GetSize(), 3);
    EXPECT_EQ(h.GetAt(1)->m_strConnector, QStringLiteral("1"));
    EXPECT_TRUE(h.GetAt(2)->m_strConnector.isEmpty());
    EXPECT_EQ(h.m_strText, text);
    // The earlier 7 gives way to the number of electrodes read.
    EXPECT_EQ(h.ActiveSize, 3);

    // These errors, unlike a duplicate connector, keep the offending electrode out.
    const struct {
        const char* text;
        const char* error;
        int electrodes;
    } cases[] = {
        {"Fp1 Fp2\n", "(1) Параметры должны разделяться запятыми", 0},
        {"Fp1\n, 2\n", "(2) Первый параметр должен быть именем электрода", 1},
        {"Fp1, 1\nFp1, 2\nFp1 x\n", "(2) Имя электрода дублируется", 1},
        {"Fp1, 1, 35, 13\r\nCz, \"In 2\", 50, 53\r\n", "", 2},
    };
    for (const auto& c : cases) {
        CHookup hk;
        EXPECT_EQ(hk.FromText(QString::fromUtf8(c.text)), QString::fromUtf8(c.error)) << c.text;
        EXPECT_EQ(hk.GetSize(), c.electrodes) << c.text;
        EXPECT_EQ(hk.ActiveSize, c.electrodes) << c.text;
    }
}

TEST(ElectrodePlaces, DefaultTableAndLoading)
{
    const CElectrodePlaces& table = CElectrodePlaces::Default();
    EXPECT_EQ(table.GetCount(), 79);
    EXPECT_EQ(table.GetPlace(QStringLiteral("Fpz")), CPoint(50, 13));
    EXPECT_EQ(table.GetPlace(QStringLiteral("Oz")), CPoint(50, 93));
    EXPECT_EQ(table.GetPlace(QStringLiteral("A1")), CPoint(0, 45));
    EXPECT_EQ(table.GetPlace(QStringLiteral("A2")), CPoint(100, 45));
    EXPECT_EQ(table.GetPlace(QStringLiteral("FT12")), CPoint(103, 43));
    // Lookup is case-sensitive, and a name that isn't found gives a default point.
    EXPECT_EQ(table.GetPlace(QStringLiteral("cz")), CPoint());
    EXPECT_TRUE(CElectrodePlaces::DefaultText().contains(QStringLiteral("\r\nFT11 -53\t-7\t\r\n")));
    EXPECT_TRUE(CElectrodePlaces::DefaultText().startsWith(QStringLiteral("Fp1\t-15\t-37\t\r\nAF3")));

    CElectrodePlaces custom;
    custom.Load(QStringLiteral("X 1 2\nY 1\nZ a 2\nW 1 2 3\nX 5 5\nV=1 2\nU -3.7 0x10\n"));
    EXPECT_EQ(custom.GetCount(), 3);
    // The first X wins over the later 5 5: 1 and 2 plus 50 make (51, 52).
    EXPECT_EQ(custom.GetPlace(QStringLiteral("X")), CPoint(51, 52));
    // -3.7 is cut to -3, giving 47, and hexadecimal 0x10 is 16, giving 66.
    EXPECT_EQ(custom.GetPlace(QStringLiteral("U")), CPoint(47, 66));
    EXPECT_EQ(custom.GetPlace(QStringLiteral("Y")), CPoint());
}

TEST(AppServices, RegisteredImplementationAnswers)
{
    // Holds only if no earlier test left a fake registered; the inner block ends the fake's life
    // before the last check.
    EXPECT_EQ(GetAppServices(), nullptr);
    {
        modeltest::FakeApp app;
        EXPECT_EQ(GetAppServices(), &app);
        app.masterMode = true;
        EXPECT_TRUE(GetAppServices()->IsMasterMode());
        GetAppServices()->UpdateAllDocViews(nullptr, 5);
        EXPECT_EQ(app.hints, QList<int>{5});
    }
    EXPECT_EQ(GetAppServices(), nullptr);
}

} // namespace
