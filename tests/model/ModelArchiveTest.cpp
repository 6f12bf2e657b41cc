/*
 * Checks how montages, hookups and the traces, electrodes and pseudo-electrodes in them are
 * written to and read from an archive, and how they copy, compare, look up and describe themselves
 * in memory. Small helpers create the objects; Store runs Serialize into bytes, Load reads bytes
 * back and LoadError gives the cause and text of a failed read. The current layout is compared
 * with bytes written by hand, while older and damaged ones are put together field by field or in
 * hex. An archive numbers classes and objects as it meets them, so whatever shares one must be
 * read in the order it was written.
 */
#include "core/xml/CXmlNode.h"
#include "model/CHookup.h"

#include "tests/model/ModelTestUtil.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

using modeltest::Load;
using modeltest::LoadError;
using modeltest::Store;
using vmtest::FromHex;

namespace {

// The object comes from new and is passed on to AddTrace; no test here deletes one. The text is
// taken as Latin-1, so other letters have to be set afterwards.
CVmTrace* Trace(const char* first, const char* second = "")
{
    auto* t = new CVmTrace;
    t->m_strFirst = QString::fromLatin1(first);
    t->m_strSecond = QString::fromLatin1(second);
    return t;
}

PseudoEl* Pseudo(const char* name, QStringList electrodes)
{
    auto* p = new PseudoEl;
    p->m_strName = QString::fromLatin1(name);
    p->m_electrodes = electrodes;
    return p;
}

// The electrode is handed to a hookup through Add in the same way. Without a connector the text
// stays empty, which also changes the label.
CElectrode* Electrode(const char* name, const char* connector = "", short type = 0)
{
    auto* e = new CElectrode;
    e->m_strName = QString::fromLatin1(name);
    e->m_strConnector = QString::fromLatin1(connector);
    e->m_nType = type;
    return e;
}

// Montage "m": Fp1-A1 (colour 2, high-pass 0.5) and Avg of Fp1, Fp2.
// Montage "n": Cz alone and P of Cz. Hookup "h": Fp1 on "1", A1 on "2" and
// its default montage "mono" with Fp1-A1.
void BuildScene(CMontage& m, CMontage& n, CHookup& h)
{
    m.m_strName = QStringLiteral("m");
    CVmTrace* t = Trace("Fp1", "A1");
    t->m_nColor = 2;
    // 0.5 and -1 have exact binary forms, so their eight bytes can be written down without
    // rounding: 0.5 ends in e0 3f, -1 in f0 bf.
    t->m_dHighPass = 0.5;
    m.AddTrace(t);
    m.AddPseudoEl(Pseudo("Avg", {QStringLiteral("Fp1"), QStringLiteral("Fp2")}));

    n.m_strName = QStringLiteral("n");
    n.AddTrace(Trace("Cz"));
    n.AddPseudoEl(Pseudo("P", {QStringLiteral("Cz")}));

    h.m_strName = QStringLiteral("h");
    CElectrode* fp1 = Electrode("Fp1", "1");
    fp1->m_dGain = 0.5;
    CElectrode* a1 = Electrode("A1", "2");
    a1->m_dGain = 0.5;
    a1->m_dOffset = -1;
    h.Add(fp1);
    h.Add(a1);
    h.m_montage.m_strName = QStringLiteral("mono");
    h.m_montage.AddTrace(Trace("Fp1", "A1"));
}

// Written by hand from the layouts: class "CTrace" takes number 1 and the
// first trace 2, "PseudoEl" 3 and Avg 4, the second montage's objects 5 and
// 6 (tagged 0x8001 and 0x8003), "CElectrode" 7, the electrodes 8 and 9, the
// default montage's trace 10.
const char* const kSceneHex =
    // montage m
    "0b 00 01 6d"
    "01 00 ff ff 01 00 06 00 43 54 72 61 63 65"
    "0c 00 03 46 70 31 02 41 31 00"
    "00 00 00 00 00 00 e0 3f  00 00 00 00 00 00 f0 bf  00 00 00 00 00 00 00 00"
    "00 00 00 00 00 00 f0 bf  02 00 00 00"
    "01 00 ff ff 01 00 08 00 50 73 65 75 64 6f 45 6c"
    "0b 00 03 41 76 67 00 00 00 00 00 00 00 00 02 00 03 46 70 31 03 46 70 32"
    // montage n
    "0b 00 01 6e"
    "01 00 01 80 0c 00 02 43 7a 00 00"
    "00 00 00 00 00 00 f0 bf  00 00 00 00 00 00 f0 bf  00 00 00 00 00 00 00 00"
    "00 00 00 00 00 00 f0 bf  00 00 00 00"
    "01 00 03 80 0b 00 01 50 00 00 00 00 00 00 00 00 01 00 02 43 7a"
    // hookup h
    "0b 00 01 68"
    "02 00 ff ff 01 00 0a 00 43 45 6c 65 63 74 72 6f 64 65"
    "0c 00 03 46 70 31 00 00 01 31 00 00 00 00 00 00 e0 3f 00 00 00 00 00 00 00 00"
    "07 80 0c 00 02 41 31 00 00 01 32 00 00 00 00 00 00 e0 3f 00 00 00 00 00 00 f0 bf"
    "0b 00 04 6d 6f 6e 6f"
    "01 00 01 80 0c 00 03 46 70 31 02 41 31 00"
    "00 00 00 00 00 00 f0 bf  00 00 00 00 00 00 f0 bf  00 00 00 00 00 00 00 00"
    "00 00 00 00 00 00 f0 bf  00 00 00 00"
    "00 00";

TEST(ModelArchive, GoldenBytesOfTwoMontagesAndAHookup)
{
    CMontage m, n;
    CHookup h;
    BuildScene(m, n, h);
    // All three share one archive on purpose. The second montage and the hookup then refer to
    // classes already named, as with the tag 0x8001; in archives of their own they would name each
    // class again.
    const QByteArray bytes = Store([&](CArchive& ar) {
        m.Serialize(ar);
        n.Serialize(ar);
        h.Serialize(ar);
    });
    // Both sides go through ToHex, so a difference shows as readable hex and the spacing in the
    // constant does not matter.
    EXPECT_EQ(vmtest::ToHex(bytes), vmtest::ToHex(FromHex(kSceneHex)));

    CMontage m2, n2;
    CHookup h2;
    Load(bytes, [&](CArchive& ar) {
        m2.Serialize(ar);
        n2.Serialize(ar);
        h2.Serialize(ar);
    });
    EXPECT_TRUE(m2.IsEqual(m));
    EXPECT_TRUE(n2.IsEqual(n));
    EXPECT_TRUE(h2.IsEqual(&h));
    EXPECT_TRUE(h2.m_montage.IsEqual(h.m_montage));
    // The stored bytes hold no ActiveSize. Loading works it out from the electrodes, and both are
    // in use here.
    EXPECT_EQ(h2.ActiveSize, 2);
    EXPECT_EQ(h2.GetAt(1)->m_dOffset, -1);
    EXPECT_EQ(m2.TraceAt(0)->m_dHighPass, 0.5);
    EXPECT_EQ(m2.TraceAt(0)->m_nColor, 2);
}

TEST(ModelArchive, TraceRoundTripBecomesActiveAndClampsColour)
{
    CMontage m;
    CVmTrace* t = Trace("Fp1", "A1");
    // Letters outside Latin-1 show that the archive keeps the full text and does not narrow it.
    t->m_strName = QStringLiteral("Лоб");
    t->m_dNotch = 50;
    t->m_dSensitivity = 7;
    // Colours end at 7, so 9 comes back as 7.
    t->m_nColor = 9;
    // The active flag is not part of the stored trace, so a loaded trace is active whatever it was
    // before.
    t->m_nActive = 0;
    m.AddTrace(t);
    CMontage back;
    Load(Store(m), back);
    const CVmTrace* b = back.TraceAt(0);
    EXPECT_EQ(b->m_strName, QStringLiteral("Лоб"));
    EXPECT_EQ(b->m_dNotch, 50);
    EXPECT_EQ(b->m_dSensitivity, 7);
    EXPECT_EQ(b->m_nColor, 7);
    EXPECT_EQ(b->m_nActive, 1);
}

// Older layouts, written field by field from their tables.
TEST(ModelArchive, OlderElectrodeSchemas)
{
    // Schema 10 stores the connector as a number from 0, which becomes text counted from 1: 2
    // gives "3", and -1 means none and gives an empty text. The two DWORDs before the gain have to
    // be read past, or gain and offset would be taken from the wrong bytes.
    auto electrode10 = [](short index) {
        return Store([&](CArchive& ar) {
            ar << WORD(10) << QStringLiteral("Fp1") << short(3) << index << DWORD(7) << DWORD(8)
               << 0.25 << 1.5;
        });
    };
    CElectrode e;
    Load(electrode10(2), e);
    EXPECT_EQ(e.m_strName, QStringLiteral("Fp1"));
    EXPECT_EQ(e.m_nType, 3);
    EXPECT_EQ(e.m_strConnector, QStringLiteral("3"));
    EXPECT_EQ(e.m_dGain, 0.25);
    EXPECT_EQ(e.m_dOffset, 1.5);
    CElectrode none;
    Load(electrode10(-1), none);
    EXPECT_TRUE(none.m_strConnector.isEmpty());

    CElectrode e11;
    Load(Store([](CArchive& ar) {
             // Schema 11 already has the connector as text and takes it unchanged, but it still
             // carries the two DWORDs.
             ar << WORD(11) << QStringLiteral("O2") << short(12) << QStringLiteral("In 5")
                << DWORD(1) << DWORD(2) << 2.0 << -3.0;
         }),
         e11);
    EXPECT_EQ(e11.m_strConnector, QStringLiteral("In 5"));
    EXPECT_EQ(e11.m_nType, 12);
    EXPECT_EQ(e11.m_dGain, 2.0);
    EXPECT_EQ(e11.m_dOffset, -3.0);
}

TEST(ModelArchive, OlderTraceSchemas)
{
    // Schemas 11 and 12 have the same fields, in the order high-pass, low-pass, notch, sensitivity
    // and colour. Only the meaning of zero differs, so one writer serves both.
    auto trace1x = [](WORD schema, double highPass) {
        return Store([&](CArchive& ar) {
            ar << schema << QStringLiteral("F3") << QStringLiteral("A1") << QString() << highPass
               << 0.0 << 50.0 << 0.0 << LONG(-3);
        });
    };
    CVmTrace t11;
    Load(trace1x(11, 0.0), t11);
    // In schema 11 a zero filter or sensitivity stands for the default, which is now -1. The notch
    // keeps its value, and the colour -3 is raised to 0.
    EXPECT_EQ(t11.m_dHighPass, -1);
    EXPECT_EQ(t11.m_dLowPass, -1);
    EXPECT_EQ(t11.m_dSensitivity, -1);
    EXPECT_EQ(t11.m_dNotch, 50);
    EXPECT_EQ(t11.m_nColor, 0);
    CVmTrace t12;
    Load(trace1x(12, 0.0), t12);
    // In schema 12 zero is a value of its own and must not be turned into -1.
    EXPECT_EQ(t12.m_dHighPass, 0.0);
    EXPECT_EQ(t12.m_dSensitivity, 0.0);

    CVmTrace t10;
    Load(Store([](CArchive& ar) {
             // Schema 10 puts the filters and a 16-bit sensitivity before the names. It has no
             // notch, so that becomes 0, and zeros turn into -1 as in schema 11. The DWORD before
             // the colour reaches none of the fields checked here, but it must be read to get to
             // the colour, where 9 becomes 7.
             ar << WORD(10) << 1.6 << 0.0 << short(0) << QStringLiteral("C3")
                << QStringLiteral("C4") << QStringLiteral("c") << DWORD(0xDEAD) << short(9);
         }),
         t10);
    EXPECT_EQ(t10.m_dHighPass, 1.6);
    EXPECT_EQ(t10.m_dLowPass, -1);
    EXPECT_EQ(t10.m_dSensitivity, -1);
    EXPECT_EQ(t10.m_dNotch, 0);
    EXPECT_EQ(t10.m_strSecond, QStringLiteral("C4"));
    EXPECT_EQ(t10.m_strName, QStringLiteral("c"));
    EXPECT_EQ(t10.m_nColor, 7);

    CVmTrace t10s;
    Load(Store([](CArchive& ar) {
             // The opposite case: a sensitivity that is set is kept, a zero high-pass becomes the
             // default, and a colour below the range ends at 0.
             ar << WORD(10) << 0.0 << 70.0 << short(15) << QString() << QString() << QString()
                << DWORD(0) << short(-2);
         }),
         t10s);
    EXPECT_EQ(t10s.m_dSensitivity, 15);
    EXPECT_EQ(t10s.m_dHighPass, -1);
    EXPECT_EQ(t10s.m_nColor, 0);
}

TEST(ModelArchive, OlderMontageHookupAndPseudoSchemas)
{
    // Montage 10: counts as int16, elements without tags; pseudo 10 inside.
    const QByteArray montage10 = Store([](CArchive& ar) {
        // Both counts come first, 2 traces and 1 pseudo-electrode, and then all the elements. In
        // the current layout each count stands right before its own elements.
        ar << WORD(10) << QStringLiteral("old") << short(2) << short(1);
        // Each element begins with its own schema word, so a montage of schema 10 can hold traces
        // of schema 12.
        for (const char* first : {"Fp1", "Fp2"})
            ar << WORD(12) << QString::fromLatin1(first) << QStringLiteral("A1") << QString()
               << -1.0 << -1.0 << 0.0 << -1.0 << LONG(1);
        ar << WORD(10) << QStringLiteral("Avg") << WORD(2) << QStringLiteral("Fp1")
           << QStringLiteral("Fp2");
    });
    CMontage m;
    // Loading replaces the traces a montage already has: with this one kept, the count below would
    // be 3.
    m.AddTrace(Trace("stale"));
    Load(montage10, m);
    EXPECT_EQ(m.m_strName, QStringLiteral("old"));
    ASSERT_EQ(m.GetTraceCount(), 2);
    EXPECT_EQ(m.TraceAt(1)->m_strFirst, QStringLiteral("Fp2"));
    EXPECT_EQ(m.TraceAt(1)->m_nColor, 1);
    ASSERT_EQ(m.m_pseudoEls.GetSize(), 1);
    EXPECT_EQ(m.m_pseudoEls[0]->m_electrodes, (QStringList{QStringLiteral("Fp1"), QStringLiteral("Fp2")}));

    // Hookup 10: a word count and electrodes without tags; no montage. It is
    // packed after loading.
    const QByteArray hookup10 = Store([](CArchive& ar) {
        // The unnamed electrode is stored first to show the packing: after loading, the order is
        // Cz, Pz and then the empty one, with ActiveSize 2.
        ar << WORD(10) << QStringLiteral("hk") << WORD(3);
        for (const char* name : {"", "Cz", "Pz"})
            ar << WORD(12) << QString::fromLatin1(name) << short(0) << QString() << 1.0 << 0.0;
    });
    CHookup h;
    // Schema 10 brings no default montage, so the one the hookup already has stays as it is.
    h.m_montage.AddTrace(Trace("kept"));
    Load(hookup10, h);
    ASSERT_EQ(h.GetSize(), 3);
    EXPECT_EQ(h.GetAt(0)->m_strName, QStringLiteral("Cz"));
    EXPECT_EQ(h.GetAt(2)->m_strName, QString());
    EXPECT_EQ(h.ActiveSize, 2);
    EXPECT_EQ(h.m_montage.GetTraceCount(), 1);
}

TEST(ModelArchive, TraceClassIsAlsoFoundByItsOwnName)
{
    const QByteArray bytes = Store([](CArchive& ar) {
        // After the montage's schema and name come one trace, the tag 0xFFFF for a new class, the
        // class's schema 1 and the length 8 of its name.
        ar << WORD(11) << QStringLiteral("x") << WORD(1) << WORD(0xFFFF) << WORD(1) << WORD(8);
        // The raw bytes go in without a length or an end mark, because the length was written just
        // before.
        ar.Write("CVmTrace", 8);
        // The last WORD is the count of pseudo-electrodes. Without it the montage would run into
        // the end of the data.
        ar << WORD(12) << QStringLiteral("O1") << QString() << QString() << -1.0 << -1.0 << 0.0
           << -1.0 << LONG(0) << WORD(0);
    });
    CMontage m;
    Load(bytes, m);
    ASSERT_EQ(m.GetTraceCount(), 1);
    EXPECT_EQ(m.TraceAt(0)->m_strFirst, QStringLiteral("O1"));
}

TEST(ModelArchive, WrongSchemaNamesTheClass)
{
    // Each reader makes a fresh object and finds nothing but a schema word, so the error has to
    // come from the schema check, before any field is read.
    const struct {
        std::function<void(CArchive&)> read;
        const char* text;
    } cases[] = {
        {[](CArchive& ar) { CElectrode e; e.Serialize(ar); }, "Version mistmatch CElectrode"},
        {[](CArchive& ar) { CHookup h; h.Serialize(ar); }, "Version mistmatch CHookup"},
        {[](CArchive& ar) { CVmTrace t; t.Serialize(ar); }, "Version mistmatch CVmTrace"},
        {[](CArchive& ar) { PseudoEl p; p.Serialize(ar); }, "Version mistmatch PseudoEl"},
        {[](CArchive& ar) { CMontage m; m.Serialize(ar); }, "Version mistmatch CMontage"},
    };
    for (const auto& c : cases) {
        // 9 and 13 lie just outside the schemas 10 to 12 that the other tests read. The low byte
        // comes first.
        for (const char* schema : {"09 00", "0d 00"}) {
            const auto [cause, text] = LoadError(FromHex(schema), c.read);
            EXPECT_EQ(cause, CArchiveException::badSchema) << c.text;
            EXPECT_EQ(text, QString::fromLatin1(c.text));
        }
    }
}

TEST(ModelArchive, FailedLoadKeepsWhatWasRead)
{
    CMontage source;
    source.m_strName = QStringLiteral("m");
    source.AddTrace(Trace("Fp1"));
    source.AddTrace(Trace("Fp2"));
    QByteArray bytes = Store(source);
    // The second trace's schema word follows its class tag 01 80.
    const qsizetype second = bytes.lastIndexOf(FromHex("01 80 0c 00"));
    ASSERT_GT(second, 0);
    // Two bytes past the tag is the low byte of the schema word, so 12 becomes 13 and the rest of
    // the data stays whole.
    bytes[second + 2] = 13;

    CMontage m;
    const auto [cause, text] = LoadError(bytes, [&](CArchive& ar) { m.Serialize(ar); });
    EXPECT_EQ(text, QStringLiteral("Version mistmatch CVmTrace"));
    EXPECT_EQ(m.m_strName, QStringLiteral("m"));
    // The trace that failed is not left in the montage half read, while the name and the trace
    // before it stay.
    ASSERT_EQ(m.GetTraceCount(), 1);
    EXPECT_EQ(m.TraceAt(0)->m_strFirst, QStringLiteral("Fp1"));

    // A hookup cut inside its second electrode keeps the first, packed.
    CHookup h;
    h.Add(Electrode("Fp1"));
    h.Add(Electrode("Fp2"));
    const QByteArray hookup = Store(h);
    CHookup cut;
    // A wrong value set beforehand shows that ActiveSize is worked out again even when the load
    // ends in an exception.
    cut.ActiveSize = 5;
    const auto [cutCause, cutText] =
        LoadError(hookup.left(hookup.size() - 20), [&](CArchive& ar) { cut.Serialize(ar); });
    EXPECT_EQ(cutCause, CArchiveException::endOfFile);
    EXPECT_EQ(cut.GetSize(), 1);
    EXPECT_EQ(cut.ActiveSize, 1);
}

TEST(ModelArchive, DamagedTraceArraysAreRefused)
{
    // A montage of schema 11 named "m", cut off where its trace array begins, so each case
    // supplies only the array.
    auto montageWith = [](const char* arrayHex) {
        return FromHex("0b 00 01 6d") + FromHex(arrayHex);
    };
    // A complete trace with three empty names, default filters and colour 0. Cases that need a
    // readable trace use it, so the error comes from what they damage and not from the trace.
    const char* const trace =
        "0c 00 00 00 00 00 00 00 00 00 00 f0 bf 00 00 00 00 00 00 f0 bf"
        " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 f0 bf 00 00 00 00";
    // Each array is a count followed by tags: 0 is null, 0xFFFF a new class, 0x8000 plus a number
    // a class already named, and a plain number an object already read. A count word of 0xFFFF
    // says that a 32-bit count follows, here 0x0FFFFFFF.
    const struct {
        QByteArray bytes;
        int cause;
    } cases[] = {
        // a null element
        {montageWith("01 00 00 00"), CArchiveException::badIndex},
        // the same trace twice: the second is a back reference to object 2
        {montageWith("02 00 ff ff 01 00 06 00 43 54 72 61 63 65") + FromHex(trace) + FromHex("02 00"),
         CArchiveException::badIndex},
        // an electrode where a trace belongs
        {montageWith("01 00 ff ff 01 00 0a 00 43 45 6c 65 63 74 72 6f 64 65"), CArchiveException::badClass},
        // a class nobody knows
        {montageWith("01 00 ff ff 01 00 04 00 43 46 6f 6f"), CArchiveException::badClass},
        // a class record of schema 2
        {montageWith("01 00 ff ff 02 00 06 00 43 54 72 61 63 65") + FromHex(trace), CArchiveException::badSchema},
        // a count far beyond the bytes left
        {montageWith("ff ff ff ff ff 0f"), CArchiveException::endOfFile},
        // a class number never given
        {montageWith("01 00 05 80"), CArchiveException::badIndex},
    };
    for (const auto& c : cases) {
        CMontage m;
        const auto [cause, text] = LoadError(c.bytes, [&](CArchive& ar) { m.Serialize(ar); });
        EXPECT_EQ(cause, c.cause) << vmtest::ToHex(c.bytes).toStdString();
    }
}

TEST(ModelObjects, CopiesAreDeepAndSelfCopyKeepsContent)
{
    CMontage m, n;
    CHookup h;
    BuildScene(m, n, h);
    // Copy leaves out the order number and the library flag but takes the source. IsEqual holds
    // although the first two differ, so it does not look at them.
    m.OrderNumber = 4;
    m.m_bLibrary = 1;
    m.m_strSource = QStringLiteral("rec");

    CMontage copy;
    copy.Copy(m);
    EXPECT_TRUE(copy.IsEqual(m));
    EXPECT_EQ(copy.OrderNumber, 0);
    EXPECT_EQ(copy.m_bLibrary, 0);
    EXPECT_EQ(copy.m_strSource, QStringLiteral("rec"));
    // Separate objects, not a shared pointer. The changes to the original below must then leave
    // the copy as it was.
    EXPECT_NE(copy.TraceAt(0), m.TraceAt(0));
    m.TraceAt(0)->m_nColor = 5;
    m.m_pseudoEls[0]->Toggle(QStringLiteral("Fp1"));
    EXPECT_EQ(copy.TraceAt(0)->m_nColor, 2);
    EXPECT_EQ(copy.m_pseudoEls[0]->m_electrodes.size(), 2);
    EXPECT_FALSE(copy.IsEqual(m));

    CHookup hc;
    hc.Copy(h);
    EXPECT_TRUE(hc.IsEqual(&h));
    EXPECT_EQ(hc.ActiveSize, h.ActiveSize);
    EXPECT_TRUE(hc.m_montage.IsEqual(h.m_montage));
    // The same check for a hookup, on an electrode and on a trace of its default montage, which
    // both have to be copies of their own.
    h.GetAt(0)->m_strName = QStringLiteral("X");
    h.m_montage.TraceAt(0)->m_strFirst = QStringLiteral("X");
    EXPECT_EQ(hc.GetAt(0)->m_strName, QStringLiteral("Fp1"));
    EXPECT_EQ(hc.m_montage.TraceAt(0)->m_strFirst, QStringLiteral("Fp1"));
    EXPECT_FALSE(hc.IsEqual(nullptr));
    EXPECT_TRUE(hc.IsEqual(&hc));

    // A Copy that cleared its target before reading the source would lose everything when both are
    // the same object. The hookup, the montage and the pseudo-electrode each have to allow for it.
    hc.Copy(hc);
    EXPECT_EQ(hc.GetSize(), 2);
    EXPECT_EQ(hc.m_montage.GetTraceCount(), 1);
    copy.Copy(copy);
    EXPECT_EQ(copy.GetTraceCount(), 1);
    PseudoEl& p = *copy.m_pseudoEls[0];
    p.Copy(p);
    EXPECT_EQ(p.m_electrodes.size(), 2);

    CElectrode e;
    e.m_nGridCol = 3;
    e.Copy(*hc.GetAt(0));
    // The grid column belongs to the target and survives the copy, while the gain is taken over.
    EXPECT_EQ(e.m_nGridCol, 3);
    EXPECT_EQ(e.m_dGain, 0.5);
    e.m_dGain = 9;
    // IsEqual passes over the gain: 9 here against 0.5 there still counts as equal.
    EXPECT_TRUE(e.IsEqual(*hc.GetAt(0)));
}

TEST(ModelObjects, LookupsPackingAndDefaultMontage)
{
    CHookup h;
    h.Add(Electrode("Fp1"));
    h.Add(Electrode(""));
    // An electrode of the unused type has a name but does not count as active, so packing moves it
    // to the back with the unnamed one.
    h.Add(Electrode("X1", "", CElectrode::kUnusedType));
    h.Add(Electrode("O1"));
    h.PackElectrodes();
    ASSERT_EQ(h.GetSize(), 4);
    QStringList order;
    for (qsizetype i = 0; i < h.GetSize(); ++i)
        order.append(h.GetAt(i)->m_strName);
    // Packing keeps the order within each group: Fp1 and O1 stay in turn at the front, then the
    // unnamed one and X1, also in turn.
    EXPECT_EQ(order, (QStringList{QStringLiteral("Fp1"), QStringLiteral("O1"), QString(), QStringLiteral("X1")}));
    EXPECT_EQ(h.ActiveSize, 2);
    EXPECT_EQ(h.FindElectrode(QStringLiteral("O1")), 1);
    // An unnamed electrode stands at index 2, but an empty name finds nothing.
    EXPECT_EQ(h.FindElectrode(QString()), -1);
    EXPECT_EQ(h.FindElectrode(QStringLiteral("o1")), -1);
    // The search covers the whole hookup and not just the first ActiveSize entries: X1 is found at
    // index 3.
    EXPECT_EQ(h.GetElectrode(QStringLiteral("X1")), h.GetAt(3));

    CHookup d;
    for (const char* name : {"Fp1", "Fp2", "Cz", "O1", "A1"})
        d.Add(Electrode(name));
    d.MakeDefault();
    EXPECT_EQ(d.m_montage.m_strName, QStringLiteral("mono"));
    QStringList traces;
    for (int i = 0; i < d.m_montage.GetTraceCount(); ++i)
        traces.append(d.m_montage.TraceAt(i)->GetDisplayName());
    // Fp1, Cz and O1 each get a trace against A1. Fp2 gets none from this set, and A1 appears only
    // as the second electrode.
    EXPECT_EQ(traces, (QStringList{QStringLiteral("Fp1-A1"), QStringLiteral("Cz-A1"), QStringLiteral("O1-A1")}));

    CMontage m;
    for (const char* name : {"T1", "T2", "T3"})
        m.AddTrace(Trace(name));
    m.TraceAt(1)->m_nActive = 0;
    EXPECT_EQ(m.GetTraceCount(true), 2);
    // With true, the index counts active traces only: T1 is 0 and T3 is 1, as T2 is passed over.
    // Without it the index is the plain place in the list.
    EXPECT_EQ(m.GetTrace(1, true), m.TraceAt(2));
    // An index past the end gives a null pointer in both ways of counting, so callers have to
    // check the result.
    EXPECT_EQ(m.GetTrace(2, true), nullptr);
    EXPECT_EQ(m.GetTrace(1), m.TraceAt(1));
    EXPECT_EQ(m.GetTrace(3), nullptr);
    // The hyphen stays even when there is no second electrode.
    EXPECT_EQ(m.TraceAt(0)->GetDisplayName(), QStringLiteral("T1-"));

    PseudoEl p;
    p.m_electrodes = QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")};
    // Toggle removes only the first match, so one "a" of the two is left. A name that is not in
    // the list is added at its end.
    p.Toggle(QStringLiteral("a"));
    EXPECT_EQ(p.m_electrodes, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    p.Toggle(QStringLiteral("c"));
    EXPECT_EQ(p.m_electrodes.last(), QStringLiteral("c"));

    CElectrode e;
    e.m_strName = QStringLiteral("Fp1");
    EXPECT_EQ(e.GetLabel(), QStringLiteral("Fp1"));
    e.m_strConnector = QStringLiteral("3");
    EXPECT_EQ(e.GetLabel(), QStringLiteral("Fp1 (3)"));
}

TEST(ModelObjects, InfoTree)
{
    CMontage m, n;
    CHookup h;
    BuildScene(m, n, h);
    // The type is a signed 16-bit number, but the tree prints it unsigned, so -1 shows as 65535.
    // It is not the unused type: Fp1 stays in front and active.
    h.GetAt(0)->m_nType = -1;
    // Packing brings ActiveSize up to date, which the tree prints as an attribute of the hookup.
    h.PackElectrodes();
    CRefPtr<CXmlNode> root(new CXmlNode(QStringLiteral("Hookup")));
    h.FillInfoTree(root.get());

    // Joins each attribute as name=value in its stored order, so the comparisons below check the
    // order as well.
    auto attrs = [](const CXmlNode* node) {
        QStringList out;
        for (qsizetype i = 0; i < node->m_attributes.GetSize(); ++i)
            out.append(node->m_attributes[i]->m_strName + QLatin1Char('=') + node->m_attributes[i]->m_strValue);
        return out;
    };
    EXPECT_EQ(attrs(root.get()), (QStringList{QStringLiteral("Name=h"), QStringLiteral("ActiveSize=2")}));
    // The default montage comes first, then one node for each electrode in hookup order.
    ASSERT_EQ(root->m_children.GetSize(), 3);
    const CXmlNode* montage = root->m_children[0];
    EXPECT_EQ(montage->m_strName, QStringLiteral("Default Montage"));
    EXPECT_EQ(attrs(montage), (QStringList{QStringLiteral("Name=mono"), QStringLiteral("size=1")}));
    EXPECT_EQ(montage->m_children[0]->m_strName, QStringLiteral("Fp1-A1"));
    EXPECT_EQ(root->m_children[1]->m_strName, QStringLiteral("Fp1"));
    EXPECT_EQ(attrs(root->m_children[2]),
              (QStringList{QStringLiteral("Name=A1"), QStringLiteral("Type=0"), QStringLiteral("Connector=2"),
                           QStringLiteral("Gain=0.5"), QStringLiteral("Offset=-1")}));
    EXPECT_EQ(attrs(root->m_children[1])[1], QStringLiteral("Type=65535"));

    CVmTrace* t = m.TraceAt(0);
    t->m_dSensitivity = 7.25;
    t->m_dNotch = 50;
    CRefPtr<CXmlNode> trace(new CXmlNode);
    t->FillInfoTree(trace.get());
    // A filter of -1 is printed as "default" and other values as numbers. The node was made
    // without a name, and this call only has to add the attributes.
    EXPECT_EQ(attrs(trace.get()),
              (QStringList{QStringLiteral("Name="), QStringLiteral("First=Fp1"), QStringLiteral("Second=A1"),
                           QStringLiteral("HighPass=0.5"), QStringLiteral("LowPass=default"),
                           QStringLiteral("Notch=50"), QStringLiteral("YScale=7.25"), QStringLiteral("Color=2"),
                           QStringLiteral("Active=1")}));
}

} // namespace
