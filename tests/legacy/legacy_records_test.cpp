// The old records, one by one, at the schema levels that change them.

#include "model/CFileSummary.h"
#include "model/CHookup.h"
#include "model/CNamedItemList.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"
#include "storage/legacy/CLegacyReadContext.h"
#include "storage/legacy/CLegacyRecordReader.h"
#include "tests/legacy/LegacyFixture.h"

#include <gtest/gtest.h>

using namespace legacytest;

namespace {

// Reads \a bytes with a record reader at \a level, then checks that every
// byte was used.
void Read(const QByteArray& bytes, WORD level,
          const std::function<void(CLegacyRecordReader&)>& read,
          QStringList* warnings = nullptr)
{
    // The archive works on the memory file and the reader on archive and context, so they are
    // created in this order and live until the callback returns.
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    QStringList notes;
    CLegacyReadOptions options;
    options.m_bQuiet = true;
    // Notes go straight into the caller's list if one was given, which lets a test look at them
    // after the read. Otherwise they collect in a local list and are dropped.
    CLegacyReadContext context(QStringLiteral("old.eeg"), options, warnings ? *warnings : notes);
    context.m_nSchema = level;
    CLegacyRecordReader reader(ar, context);
    read(reader);
    // Right values are not enough: a reader that takes too few bytes would spoil whatever record
    // comes next in a real file, so leftovers count as a failure.
    EXPECT_EQ(ar.BytesLeft(), 0u);
}

// The archive exception cause \a read raises on \a bytes.
int Failure(const QByteArray& bytes, WORD level,
            const std::function<void(CLegacyRecordReader&)>& read)
{
    // Only archive exceptions are turned into a cause. Anything else, such as a failed allocation,
    // passes through and fails the test, so a wrong kind of error cannot look like the expected
    // one.
    try {
        CMemFile file(bytes);
        CArchive ar(&file, CArchive::load);
        QStringList notes;
        CLegacyReadOptions options;
        CLegacyReadContext context(QStringLiteral("old.eeg"), options, notes);
        context.m_nSchema = level;
        CLegacyRecordReader reader(ar, context);
        read(reader);
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    // Reached when nothing was thrown. The value differs from the causes the tests ask for, so a
    // read that wrongly succeeds is reported by the comparison.
    return CArchiveException::none;
}

// The stored connector counts from 0 and the result is text counting from 1, so 4 becomes "5" and
// -1 becomes an empty string. The long form brings its connector even at level 0; the short form
// has none there, and its 7 must not appear.
TEST(LegacyRecords, ElectrodeForms)
{
    struct Case {
        OldElectrode stored;
        WORD level;
        QString connector;
        short type;
        double gain, offset;
    };
    const Case cases[] = {
        // The long form carries its calibration and a connector index.
        {{"Fp1", 3, 4, true, 0.5, -2.0}, 0, "5", 3, 0.5, -2.0},
        {{"Fp2", 0, -1, true, 0.25, 1.0}, 3, "", 0, 0.25, 1.0},
        // The short form: type in the upper bits, the fixed gain.
        {{"C3", 12, 2}, 1, "3", 12, CLegacyRecordReader::kShortFormGain, 0.0},
        {{"C4", 5, -1}, 4, "", 5, CLegacyRecordReader::kShortFormGain, 0.0},
        // Level 0 stores no connector: the list's order gives it.
        {{"O1", 1, 7}, 0, "", 1, CLegacyRecordReader::kShortFormGain, 0.0},
    };
    for (const Case& c : cases) {
        const QByteArray bytes =
            Store([&](CArchive& ar) { WriteOldElectrode(ar, c.stored, c.level); });
        Read(bytes, c.level, [&](CLegacyRecordReader& r) {
            const auto e = r.ReadElectrode();
            EXPECT_EQ(e->m_strName, c.stored.name);
            EXPECT_EQ(e->m_strConnector, c.connector) << c.stored.name.toStdString();
            EXPECT_EQ(e->m_nType, c.type) << c.stored.name.toStdString();
            EXPECT_EQ(e->m_dGain, c.gain);
            EXPECT_EQ(e->m_dOffset, c.offset);
        });
    }
}

TEST(LegacyRecords, TraceForms)
{
    // The flags 0x0D are binary 1101: the low three bits, 101, are colour 5. The third trace has
    // 8, or 1000, whose low three bits are 0. Higher bits must not leak into the colour.
    OldTrace escaped{"Fp1", "A1", "front", 70, true, 0.5, 0.0, 0x0D};
    OldTrace plain{"C3", "", "", 0};
    OldTrace negative{"O1", "O2", "", -5, true, -1.0, 35.0, 8};
    // The three traces are stored back to back, so a form read with the wrong size shifts all that
    // follow and shows there too.
    const QByteArray bytes = Store([&](CArchive& ar) {
        for (const OldTrace* t : {&escaped, &plain, &negative})
            WriteOldTrace(ar, *t);
    });
    Read(bytes, 3, [](CLegacyRecordReader& r) {
        const auto a = r.ReadTrace();
        EXPECT_EQ(a->m_strFirst, QStringLiteral("Fp1"));
        EXPECT_EQ(a->m_strSecond, QStringLiteral("A1"));
        EXPECT_EQ(a->m_strName, QStringLiteral("front"));
        EXPECT_EQ(a->m_dHighPass, 0.5);
        EXPECT_EQ(a->m_dLowPass, -1.0); // 0: the view's setting
        EXPECT_EQ(a->m_dSensitivity, 70.0);
        EXPECT_EQ(a->m_nColor, 5); // the low three bits
        EXPECT_EQ(a->m_nActive, 1);
        const auto b = r.ReadTrace();
        // A sensitivity of 0 in the plain form also becomes -1, the value for "not set here"; no
        // caller should meet a 0 and divide by it.
        EXPECT_EQ(b->m_dSensitivity, -1.0);
        EXPECT_EQ(b->m_dHighPass, -1.0);
        EXPECT_EQ(b->m_dLowPass, -1.0);
        EXPECT_EQ(b->m_nColor, 0);
        // Negative values are no settings either.
        const auto c = r.ReadTrace();
        EXPECT_EQ(c->m_dSensitivity, -1.0);
        EXPECT_EQ(c->m_dHighPass, -1.0);
        EXPECT_EQ(c->m_dLowPass, 35.0);
        EXPECT_EQ(c->m_nColor, 0);
    });
}

TEST(LegacyRecords, PseudoElectrodeMembersByLevel)
{
    const OldPseudoEl average{"Av", {"Fp1", "Fp2", "Cz"}};
    const OldPseudoEl escaped{"Ref", {"A1", "A2"}, true};
    // How the members are stored depends on the level, what they mean does not. Both pseudo
    // electrodes must therefore come out the same each time, and the second also proves that the
    // first was read to its exact end.
    for (WORD level : {WORD(1), WORD(2), WORD(3), WORD(4)}) {
        const QByteArray bytes = Store([&](CArchive& ar) {
            WriteOldPseudoEl(ar, average, level);
            WriteOldPseudoEl(ar, escaped, level);
        });
        Read(bytes, level, [&](CLegacyRecordReader& r) {
            const auto a = r.ReadPseudoEl();
            EXPECT_EQ(a->m_strName, QStringLiteral("Av"));
            EXPECT_EQ(a->m_electrodes, average.members) << level;
            const auto b = r.ReadPseudoEl();
            EXPECT_EQ(b->m_electrodes, escaped.members) << level;
        });
    }
}

TEST(LegacyRecords, PatientStateAndChunkHeader)
{
    OldChunk chunk = RampChunk(1000, 1700000000, 2);
    // The bytes are, in order: vigilance, hyperventilation, eyes, photic, sound and the number of
    // the high-pass setting. 0x82 is the text flag 0x80 plus vigilance 2. For the on/off groups 5
    // becomes 1 and 0 becomes -1, while eyes keep their 0. Setting 2 means 1.5.
    chunk.state = {0x82, 0, 0, 5, 0, 2};
    chunk.stateTexts = true;
    chunk.photic = QStringLiteral("Photic 10 Hz");
    chunk.sound = QStringLiteral("Clicks");
    chunk.stateValue = 42;
    chunk.escapedCount = true;
    chunk.pseudos = {OldPseudoEl{"Av", {"Fp1", "A1"}}};
    const QByteArray bytes = Store([&](CArchive& ar) { WriteOldChunk(ar, chunk, 3); });
    Read(bytes, 3, [](CLegacyRecordReader& r) {
        CChunk c;
        r.ReadChunk(c);
        EXPECT_EQ(c.m_nLegacySampleCount, 1000);
        EXPECT_EQ(c.m_nLegacyStartStamp, 1700000000);
        EXPECT_EQ(c.m_nLegacyRateCode, 2);
        const CPatientState& s = c.m_patientState;
        EXPECT_EQ(s.GetVigilance(), 2); // the text flag taken off
        EXPECT_EQ(s.GetHyperventilation(), -1);
        EXPECT_EQ(s.GetEyesOpen(), 0);
        EXPECT_EQ(s.GetPhotic(), 1);
        EXPECT_EQ(s.GetAudio(), -1);
        EXPECT_EQ(s.m_strPhotic, QStringLiteral("Photic 10 Hz"));
        EXPECT_EQ(s.m_strSound, QStringLiteral("Clicks"));
        EXPECT_EQ(s.m_nValue, 42);
        EXPECT_EQ(c.m_dHighPass, 1.5);
        EXPECT_EQ(c.m_hookup.m_strName, QStringLiteral("old"));
        // Has to be fatal, as the electrode at index 1 is used just below.
        ASSERT_EQ(c.m_hookup.GetSize(), 2);
        EXPECT_EQ(c.m_hookup.ActiveSize, 2);
        EXPECT_EQ(c.m_hookup.GetAt(1)->m_strConnector, QStringLiteral("2"));
        EXPECT_EQ(c.m_hookup.m_montage.m_strName, QStringLiteral("mono"));
        ASSERT_EQ(c.m_hookup.m_montage.GetTraceCount(), 1);
        ASSERT_EQ(c.m_hookup.m_montage.m_pseudoEls.GetSize(), 1);
    });
}

TEST(LegacyRecords, OldestChunkNumbersConnectorsAndPacks)
{
    OldChunk chunk;
    chunk.frames = 10;
    chunk.hookupName = QStringLiteral("oldest");
    // Two of the four places count as active, Fp1 and O1. The nameless one and X, with type 12,
    // must move behind them. The connector index 9 given to Fp1 is there to show that it has no
    // effect at level 0.
    chunk.electrodes = {OldElectrode{"Fp1", 0, 9}, OldElectrode{"", 0}, OldElectrode{"X", 12},
                        OldElectrode{"O1", 0}};
    chunk.state[5] = 7; // no such high-pass setting
    const QByteArray bytes = Store([&](CArchive& ar) { WriteOldChunk(ar, chunk, 0); });
    QStringList warnings;
    Read(
        bytes, 0,
        [](CLegacyRecordReader& r) {
            CChunk c;
            r.ReadChunk(c);
            EXPECT_EQ(c.m_nLegacyRateCode, 0); // 100 Hz before level 3
            const CHookup& h = c.m_hookup;
            EXPECT_EQ(h.m_strName, QStringLiteral("oldest"));
            ASSERT_EQ(h.GetSize(), 4);
            EXPECT_EQ(h.ActiveSize, 2);
            // Connectors by place in the stored list, then packed.
            EXPECT_EQ(h.GetAt(0)->m_strName, QStringLiteral("Fp1"));
            EXPECT_EQ(h.GetAt(0)->m_strConnector, QStringLiteral("1"));
            EXPECT_EQ(h.GetAt(1)->m_strName, QStringLiteral("O1"));
            // Numbering has to come before packing: O1 was fourth in the stored list and keeps
            // connector 4, though it ends up second. The other way round it would get 2 and point
            // to the wrong input.
            EXPECT_EQ(h.GetAt(1)->m_strConnector, QStringLiteral("4"));
            EXPECT_EQ(h.GetAt(3)->m_strName, QStringLiteral("X"));
            EXPECT_EQ(c.m_dHighPass, 0.0);
        },
        &warnings);
    // An unknown high-pass number does not stop the read. The filter becomes 0 and a warning names
    // the stored value, unlike an unknown rate code, which is refused.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("high-pass setting 7")));
}

// Without a known rate no length or time can be worked out, so code 9 ends the read. Level 3 is
// used because below it the rate is 100 Hz whatever the chunk says.
TEST(LegacyRecords, UnknownRateCodeIsRefused)
{
    const OldChunk chunk = RampChunk(10, 0, 9);
    const QByteArray bytes = Store([&](CArchive& ar) { WriteOldChunk(ar, chunk, 3); });
    EXPECT_EQ(Failure(bytes, 3, [](CLegacyRecordReader& r) {
                  CChunk c;
                  r.ReadChunk(c);
              }),
              CArchiveException::badSchema);
}

TEST(LegacyRecords, Events)
{
    const std::vector<OldEvent> stored = {
        {100, "label"},          // a plain label
        {200, "HV", 1, 5},       // on/off groups: non-zero is 1
        {300, "HV", 1, 0},       // zero is -1
        {400, "Photo 12", 3, 1}, // photic on: the label is the comment
        {500, "Snd", 4, 2},      // sound on, with a word that is dropped
        {600, "EO", 2, 3},       // eyes keep their value
        {-7, "before"},          // dropped
    };
    for (WORD level : {WORD(2), WORD(3)}) {
        const QByteArray bytes = Store([&](CArchive& ar) {
            ar << WORD(stored.size());
            for (const OldEvent& e : stored) {
                ar << e.position << e.label << e.group << e.value;
                // Sound with value 2 is followed by one more word. If it were left unread, its
                // bytes would be taken for the position of the "EO" event after it.
                if (e.group == 4 && e.value == 2)
                    ar << DWORD(1);
            }
        });
        Read(bytes, level, [&](CLegacyRecordReader& r) {
            const auto events = r.ReadEvents();
            // Six of the seven remain, as the event at -7 is dropped. It is still read in full, or
            // bytes would be left over at the end.
            ASSERT_EQ(events.size(), 6u);
            const LONGLONG scale = level < 3 ? 4 : 1; // 1/100 s in the oldest files
            EXPECT_EQ(events[0].m_nTicks, 100 * scale);
            // Times are still relative here, in days: 34,560,000 is 86,400 s times 400 ticks.
            // Position 100 is 400 ticks, or 1 s, at level 2 and 0.25 s at level 3.
            EXPECT_DOUBLE_EQ(events[0].m_event->m_time.m_dt, 100.0 * scale / 34560000.0);
            EXPECT_EQ(events[0].m_event->m_nStateGroup, -1);
            EXPECT_EQ(events[1].m_event->m_nStateValue, 1);
            EXPECT_EQ(events[2].m_event->m_nStateValue, -1);
            EXPECT_TRUE(events[1].m_event->m_strComment.isEmpty());
            EXPECT_EQ(events[3].m_event->m_strComment, QStringLiteral("Photo 12"));
            EXPECT_EQ(events[4].m_event->m_nStateValue, 1);
            EXPECT_EQ(events[4].m_event->m_strComment, QStringLiteral("Snd"));
            EXPECT_EQ(events[5].m_event->m_nStateGroup, 2);
            EXPECT_EQ(events[5].m_event->m_nStateValue, 3);
        });
    }
}

TEST(LegacyRecords, FileInfo)
{
    struct Case {
        short day, month, year;
        short wantDay, wantMonth, wantYear;
    };
    // Only the exact date 1 January 1995 stands for "no birthday" and turns all three parts into
    // -1. The day after it is a real date and must survive unchanged.
    for (const Case c : {Case{1, 1, 1995, -1, -1, -1}, Case{2, 1, 1995, 2, 1, 1995}}) {
        FileInfo info;
        info.day = c.day;
        info.month = c.month;
        info.year = c.year;
        info.family = QStringLiteral("Иванов");
        info.first = QStringLiteral("Пётр");
        info.second = QStringLiteral("Ильич");
        info.id = QStringLiteral("A-17");
        info.summary = QStringLiteral("two\r\nlines");
        info.leftHanded = 1;
        info.sex = 1;
        CMemFile file(FileInfoBytes(info));
        CArchive ar(&file, CArchive::load);
        // ReadFileInfo is static and needs no context, so the record does not depend on a level.
        // That is why the Read helper is not used and the leftover bytes are checked here.
        CFileSummary summary;
        CLegacyRecordReader::ReadFileInfo(ar, summary);
        EXPECT_EQ(ar.BytesLeft(), 0u);
        EXPECT_EQ(summary.m_nDay, c.wantDay);
        EXPECT_EQ(summary.m_nMonth, c.wantMonth);
        EXPECT_EQ(summary.m_nYear, c.wantYear);
        EXPECT_EQ(summary.m_strFamily, info.family);
        EXPECT_EQ(summary.m_strFirst, info.first);
        EXPECT_EQ(summary.m_strSecond, info.second);
        EXPECT_EQ(summary.m_strID, info.id);
        EXPECT_EQ(summary.m_strSummary, info.summary);
        EXPECT_EQ(summary.m_nLeftHanded, 1);
        EXPECT_EQ(summary.m_nSex, 1);
    }
}

TEST(LegacyRecords, ViewParamsPairListsAndVideoList)
{
    CLegacyViewParams view;
    view.m_nStartPoint = 4000;
    view.m_nSpeed = 30;
    view.m_dYScale = 7.5;
    view.m_dLoPass = 35;
    view.m_dHiPass = 0.5;
    view.m_bLabels = 1;
    const QByteArray bytes = Store([&](CArchive& ar) {
        WriteView(ar, view);
        // "sel" holds two pairs, four numbers of 4 bytes, and "none" holds no pairs at all.
        // Skipping must get both right, since the video list follows directly.
        ar << WORD(2) << QStringLiteral("sel") << WORD(2) << LONG(1) << LONG(2) << LONG(3)
           << LONG(4) << QStringLiteral("none") << WORD(0);
        // Each entry has three numbers before its name and one after it; only the names are
        // returned.
        ar << DWORD(0) << DWORD(2);
        for (const char* name : {"D:\\video\\a.avi", "b.avi"})
            ar << DWORD(1) << DWORD(2) << DWORD(3) << QString::fromLatin1(name) << DWORD(4);
    });
    Read(bytes, 4, [](CLegacyRecordReader& r) {
        const CLegacyViewParams v = r.ReadViewParams();
        EXPECT_EQ(v.m_nStartPoint, 4000);
        EXPECT_EQ(v.m_nSpeed, 30);
        EXPECT_DOUBLE_EQ(v.m_dYScale, 7.5);
        EXPECT_EQ(v.m_dLoPass, 35);
        EXPECT_EQ(v.m_dHiPass, 0.5);
        EXPECT_EQ(v.m_bLabels, 1);
        r.SkipNamedPairLists();
        EXPECT_EQ(r.ReadOldVideoList(), (QStringList{"D:\\video\\a.avi", "b.avi"}));
    });
}

// A damaged count must end as a plain end-of-file error. Trusting it would first make thousands of
// objects, or with a 32-bit count ask for an enormous amount of memory.
TEST(LegacyRecords, CountsAreCheckedBeforeAnythingIsMade)
{
    // Counts far beyond the few bytes that follow.
    const QByteArray bigWord = Store([](CArchive& ar) { ar << WORD(0xFFF0) << DWORD(0); });
    const QByteArray bigDword =
        Store([](CArchive& ar) { ar << DWORD(0) << DWORD(0x7FFFFFFF) << DWORD(0); });
    // The outer count is fine and the inner one is not: 65535 pairs would need 524,280 bytes where
    // 4 are left. The check is therefore needed at each level of nesting, not just at the start of
    // the record.
    const QByteArray bigPairs = Store(
        [](CArchive& ar) { ar << WORD(1) << QStringLiteral("x") << WORD(0xFFFF) << DWORD(0); });
    const QByteArray bigHookup = Store(
        [](CArchive& ar) { ar << QStringLiteral("h") << WORD(0xFFFF) << WORD(0xFFFE); });
    const std::pair<QByteArray, std::function<void(CLegacyRecordReader&)>> cases[] = {
        {bigWord, [](CLegacyRecordReader& r) { r.ReadEvents(); }},
        {bigWord, [](CLegacyRecordReader& r) { r.SkipNamedPairLists(); }},
        {bigWord, [](CLegacyRecordReader& r) {
             CChunkPtrArr chunks;
             r.ReadChunks(chunks);
         }},
        {bigPairs, [](CLegacyRecordReader& r) { r.SkipNamedPairLists(); }},
        {bigDword, [](CLegacyRecordReader& r) { r.ReadOldVideoList(); }},
        {bigHookup, [](CLegacyRecordReader& r) {
             CHookup h;
             r.ReadHookup(h);
         }},
    };
    // One loop runs each reader that starts from a stored count, so a new list reader can be
    // covered by adding a line to the table.
    for (const auto& [bytes, read] : cases)
        EXPECT_EQ(Failure(bytes, 3, read), CArchiveException::endOfFile);
}

} // namespace
