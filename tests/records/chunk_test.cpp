/*
 * Pins down the binary layout of chunk records and how a chunk behaves once loaded. Helpers build
 * a filled chunk and raw bytes of older layouts, and the tests load those bytes through
 * CChunk::Serialize and compare every field that results. Layouts 10 to 16 must load, while 9, 17
 * and damaged input must raise an archive exception with a given cause. The remaining tests cover
 * lists of chunks, copying, the info tree and positioning in the data file. Expected numbers in
 * several tests come from the values in FillChunk, so a change there has to be carried through
 * them.
 */
#include "core/xml/CXmlNode.h"
#include "model/CChunkPtrArr.h"
#include "platform/CFile.h"
#include "tests/records/RecordsTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

using namespace recordstest;

namespace {

// The untagged hookup of the oldest chunks: Fp1 and A1.
Bytes OldHookup()
{
    // The hookup goes word 10, name, electrode count 2, then the electrodes back to back. Each
    // electrode starts with its own word 12 and has no class tag in front of it, so a reader has
    // to know from the chunk's version that tags are absent.
    Bytes b;
    b.w(10).str(QStringLiteral("old")).w(2);
    for (const char* name : {"Fp1", "A1"})
        b.w(12).str(QString::fromLatin1(name)).s16(0).str(QString()).d(1.0).d(0.0);
    return b;
}

// The values agree with each other: 76 bytes per sample are 19 channels of 4 bytes, and 600100
// less the margin of 100 leaves 600000 samples, which is 20 minutes at 500 Hz. The file offset
// lies above 4 GiB, so a reader or writer that cuts it to 32 bits is noticed. The 32-bit flag is
// deliberately not touched here; loading derives it.
void FillChunk(CChunk& c)
{
    c.m_strDeviceInfo = QStringLiteral("Amplifier 19 ch, v6.0");
    c.m_timeStart = COleDateTime(2024, 3, 5, 10, 0, 0);
    c.m_timeEnd = COleDateTime(2024, 3, 5, 10, 20, 0);
    c.m_nLeftMargin = 100;
    c.m_nLength = 600100;
    c.m_nBytesPerSample = 76;
    c.m_nFileOffset = (LONGLONG(1) << 32) + 16;
    c.m_dSamplingRate = 500;
    c.m_dHighPass = 0.16;
    FillHookup(c.m_hookup, 19);
    c.m_syncValues = {0.0f, 12.5f, 1000.25f};
    c.m_strFileName = QStringLiteral("/records/a.dat");
}

} // namespace

TEST(Chunks, NewChunk)
{
    CRefPtr<CChunk> c(new CChunk);
    // A new chunk starts with one sync value of zero, not with an empty array. The older-layout
    // cases rely on this to tell "not stored" from "stored empty".
    EXPECT_EQ(c->m_syncValues, std::vector<float>{0.0f});
    EXPECT_EQ(c->m_nFileOffset, -1);
    EXPECT_EQ(c->m_b64BitOffsets, 1);
    EXPECT_EQ(c->m_timeStart, COleDateTime(0.0));
    EXPECT_EQ(c->GetDataFile(), nullptr);
}

TEST(Chunks, CurrentLayoutRoundTrip)
{
    CRefPtr<CChunk> c(new CChunk);
    FillChunk(*c);
    const QByteArray bytes = Store([&](CArchive& ar) { c->Serialize(ar); });
    // The expected image is put together field by field, so a change in order or width shows even
    // if reading and writing still agree with each other. Storing the hookup in an archive of its
    // own gives the same bytes only because no object precedes it in the chunk; the numbering of
    // classes and objects starts afresh in both.
    const QByteArray expected = Bytes()
                                    .w(16)
                                    .time(c->m_timeStart)
                                    .time(c->m_timeEnd)
                                    .l(76)
                                    .ll(c->m_nFileOffset)
                                    .d(500)
                                    .l(600100)
                                    .l(100)
                                    .d(0.16)
                                    .raw(Store(c->m_hookup))
                                    .w(3)
                                    .f(0.0f)
                                    .f(12.5f)
                                    .f(1000.25f)
                                    .str(c->m_strDeviceInfo);
    EXPECT_EQ(vmtest::ToHex(bytes), vmtest::ToHex(expected));

    CRefPtr<CChunk> loaded(new CChunk);
    Load(bytes, [&](CArchive& ar) { loaded->Serialize(ar); });
    EXPECT_EQ(loaded->m_strDeviceInfo, c->m_strDeviceInfo);
    EXPECT_EQ(loaded->m_timeStart, c->m_timeStart);
    EXPECT_EQ(loaded->m_timeEnd, c->m_timeEnd);
    EXPECT_EQ(loaded->m_nLeftMargin, 100);
    EXPECT_EQ(loaded->m_nLength, 600100);
    EXPECT_EQ(loaded->m_nBytesPerSample, 76);
    EXPECT_EQ(loaded->m_b32Bit, 1) << "76 bytes for 19 channels are 32-bit samples";
    EXPECT_EQ(loaded->m_nFileOffset, (LONGLONG(1) << 32) + 16);
    EXPECT_EQ(loaded->m_dSamplingRate, 500);
    EXPECT_EQ(loaded->m_dHighPass, 0.16);
    EXPECT_TRUE(loaded->m_hookup.IsEqual(&c->m_hookup));
    EXPECT_EQ(loaded->m_hookup.ActiveSize, 19);
    EXPECT_TRUE(loaded->m_hookup.m_montage.IsEqual(c->m_hookup.m_montage));
    EXPECT_EQ(loaded->m_syncValues, c->m_syncValues);
    EXPECT_EQ(loaded->m_strFileName, QString()) << "the path is not stored";
    EXPECT_EQ(loaded->m_b64BitOffsets, 1);
    // The left margin is not counted: 600100 - 100 = 600000.
    EXPECT_EQ(loaded->GetSampleCount(), 600000);
    EXPECT_TRUE(loaded->IsLayoutValid());

    // The flag follows the stored bytes per sample, not the stored flag.
    c->m_nBytesPerSample = 38;
    // The flag is set against the byte count on purpose: 38 bytes for 19 channels are 2 bytes
    // each, so the loaded flag must come out as 0.
    c->m_b32Bit = 1;
    // Emptied so that loading has to replace the new chunk's default single zero with nothing.
    c->m_syncValues.clear();
    CRefPtr<CChunk> narrow(new CChunk);
    Load(Store([&](CArchive& ar) { c->Serialize(ar); }),
         [&](CArchive& ar) { narrow->Serialize(ar); });
    EXPECT_EQ(narrow->m_b32Bit, 0);
    EXPECT_TRUE(narrow->m_syncValues.empty()) << "an empty stored array gives none";
    EXPECT_TRUE(narrow->IsLayoutValid());
    // 40 bytes do not divide evenly among 19 channels; only 38 and 76 would give whole 2-byte or
    // 4-byte samples.
    narrow->m_nBytesPerSample = 40;
    EXPECT_FALSE(narrow->IsLayoutValid());
}

TEST(Chunks, OlderLayouts)
{
    const COleDateTime start(2001, 2, 3, 4, 5, 6), end(2001, 2, 3, 5, 5, 6);
    const QByteArray hookup = OldHookup();

    // What one older layout must load as. Fields that the layout lacks are expected at the value a
    // new chunk holds or at one the reader derives.
    struct Expect {
        int length, margin;
        double rate;
        LONGLONG offset;
        // False for layout 11, which stores only ticks; both times are then expected to equal a
        // default COleDateTime.
        bool hasTimes;
        std::vector<float> sync;
        // Tells whether the file offset was stored in 64 bits: 1 for layout 15, 0 for the 32-bit
        // offsets of 14 and before.
        int is64;
    };
    struct Case {
        // Printed with each failed check, since all cases run through the same loop.
        const char* name;
        QByteArray bytes;
        Expect expect;
    };
    // The default of a new chunk, expected where the layout has no sync array. Cases that store a
    // count of zero expect an empty vector instead.
    const std::vector<float> none{0.0f};
    // Layouts 11 and 12 store start and end ticks and a rate code in place of length and rate. The
    // rate is 100 Hz doubled once per code step, and the length is (end - start) * rate / 400.
    // Ticks 400 to 4000 with code 0 give 3600 * 100 / 400 = 900 samples at 100 Hz; ticks 0 to 4000
    // with code 3 give 4000 * 800 / 400 = 8000 at 800 Hz.
    const Case cases[] = {
        {"15: no device info",
         Bytes().w(15).time(start).time(end).l(4).ll(LONGLONG(3) << 32).d(250).l(7).l(2).d(0.5)
             .raw(hookup).w(1).f(3.5f),
         {7, 2, 250, LONGLONG(3) << 32, true, {3.5f}, 1}},
        {"14: 32-bit offset",
         Bytes().w(14).time(start).time(end).l(4).l(4096).d(250).l(7).l(2).d(0.5).raw(hookup).w(0),
         {7, 2, 250, 4096, true, {}, 0}},
        {"14: offset -1 stays -1",
         Bytes().w(14).time(start).time(end).l(4).l(-1).d(250).l(7).l(2).d(0.5).raw(hookup).w(0),
         {7, 2, 250, -1, true, {}, 0}},
        {"13: no left margin",
         Bytes().w(13).time(start).time(end).l(4).l(64).d(250).l(7).d(0.5).raw(hookup).w(0),
         {7, 0, 250, 64, true, {}, 0}},
        {"13: stored empty keeps its rate",
         Bytes().w(13).time(start).time(end).l(4).l(64).d(250).l(0).d(0.5).raw(hookup).w(0),
         {0, 0, 250, 64, true, {}, 0}},
        {"12: times and ticks",
         Bytes().w(12).time(start).time(end).l(0).l(4000).l(4).l(8).w(2).d(0.5).raw(hookup),
         {4000, 0, 400, 8, true, none, 0}},
        {"11: ticks at 200 Hz",
         Bytes().w(11).l(0).l(4000).l(4).l(0).w(1).d(0.5).raw(hookup),
         {2000, 0, 200, 0, false, none, 0}},
        {"11: ticks at 100 Hz",
         Bytes().w(11).l(400).l(4000).l(4).l(0).w(0).d(0.5).raw(hookup),
         {900, 0, 100, 0, false, none, 0}},
        {"11: rate code 3",
         Bytes().w(11).l(0).l(4000).l(4).l(0).w(3).d(0.5).raw(hookup),
         {8000, 0, 800, 0, false, none, 0}},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh chunk, because fields absent from a layout would otherwise keep
        // values from the case before.
        CRefPtr<CChunk> chunk(new CChunk);
        Load(c.bytes, [&](CArchive& ar) { chunk->Serialize(ar); });
        EXPECT_EQ(chunk->m_nLength, c.expect.length) << c.name;
        EXPECT_EQ(chunk->m_nLeftMargin, c.expect.margin) << c.name;
        EXPECT_EQ(chunk->m_dSamplingRate, c.expect.rate) << c.name;
        EXPECT_EQ(chunk->m_nFileOffset, c.expect.offset) << c.name;
        EXPECT_EQ(chunk->m_timeStart, c.expect.hasTimes ? start : COleDateTime()) << c.name;
        EXPECT_EQ(chunk->m_timeEnd, c.expect.hasTimes ? end : COleDateTime()) << c.name;
        EXPECT_EQ(chunk->m_syncValues, c.expect.sync) << c.name;
        EXPECT_EQ(chunk->m_b64BitOffsets, c.expect.is64) << c.name;
        // Every case stores 4 bytes per sample for the two electrodes, so 2 bytes per channel and
        // no 32-bit samples.
        EXPECT_EQ(chunk->m_b32Bit, 0) << c.name;
        EXPECT_EQ(chunk->m_hookup.m_strName, QStringLiteral("old")) << c.name;
        EXPECT_EQ(chunk->m_hookup.ActiveSize, 2) << c.name;
    }

    // 10: the hookup's default montage follows the hookup.
    CVmTrace trace;
    trace.m_strFirst = QStringLiteral("Fp1");
    trace.m_strSecond = QStringLiteral("A1");
    // The fields up to the hookup are those of layout 11: 800 ticks with code 2 give 800 * 400 /
    // 400 = 800 samples. The trace is stored directly, again without a class tag.
    const QByteArray oldest = Bytes()
                                  .w(10).l(0).l(800).l(8).l(32).w(2).d(0.5)
                                  .raw(hookup)
                                  .w(10).str(QStringLiteral("mono")).s16(1).s16(0)
                                  .raw(Store(trace));
    CRefPtr<CChunk> chunk(new CChunk);
    Load(oldest, [&](CArchive& ar) { chunk->Serialize(ar); });
    EXPECT_EQ(chunk->m_hookup.m_montage.m_strName, QStringLiteral("mono"));
    ASSERT_EQ(chunk->m_hookup.m_montage.GetTraceCount(), 1);
    EXPECT_EQ(chunk->m_hookup.m_montage.TraceAt(0)->GetDisplayName(), QStringLiteral("Fp1-A1"));
    EXPECT_EQ(chunk->m_b32Bit, 1) << "8 bytes for 2 channels";
    EXPECT_EQ(chunk->m_nLength, 800);
    EXPECT_EQ(chunk->m_nFileOffset, 32);
}

TEST(Chunks, DamagedChunksAreRefused)
{
    const auto loadChunk = [](CArchive& ar) { CRefPtr<CChunk>(new CChunk)->Serialize(ar); };
    // These are the versions just outside the accepted range of 10 to 16. The 64 zero bytes behind
    // the word make sure that the version is what fails, not the end of the input.
    for (WORD schema : {9, 17}) {
        const CArchiveException e =
            LoadFailure(Bytes().w(schema).raw(QByteArray(64, 0)), loadChunk);
        EXPECT_EQ(e.m_cause, CArchiveException::badSchema);
        // The exception carries the message in its file name member, in place of the archive's own
        // name that LoadFailure sets.
        EXPECT_EQ(e.m_strFileName, QStringLiteral("Version mistmatch CChunk"));
    }
    // Code 6 is the last one accepted, 100 * 2^6 = 6400 Hz; code 7 would mean 12800 Hz.
    CArchiveException e = LoadFailure(
        Bytes().w(11).l(0).l(4000).l(4).l(0).w(7).d(0.5).raw(OldHookup()), loadChunk);
    EXPECT_EQ(e.m_cause, CArchiveException::badSchema) << "a rate code beyond 6400 Hz";
    // The tick difference is 4294967295, already too large for 32 bits, and code 6 multiplies it
    // by a further 16. The length has to be computed in a wider type and checked before it is
    // narrowed.
    e = LoadFailure(Bytes().w(11).l(INT_MIN).l(INT_MAX).l(4).l(0).w(6).d(0.5).raw(OldHookup()),
                    loadChunk);
    EXPECT_EQ(e.m_cause, CArchiveException::badSchema) << "a length beyond 32 bits";
    // Word 11 is a valid version for a chunk but not for the list, which writes 10.
    e = LoadFailure(Bytes().w(11), [](CArchive& ar) { CChunkPtrArr().Serialize(ar); });
    EXPECT_EQ(e.m_strFileName, QStringLiteral("Version mistmatch CChunkPtrArr"));

    // Sync values beyond the input allocate nothing.
    e = LoadFailure(Bytes().w(13).time({}).time({}).l(4).l(0).d(250).l(7).d(0.5).raw(OldHookup())
                        .w(0xFFFF).dw(0x40000000),
                    loadChunk);
    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);

    // A list whose second chunk fails keeps the first, and only it.
    CChunkPtrArr list;
    CRefPtr<CChunk> first(new CChunk), second(new CChunk);
    FillChunk(*first);
    list.Add(first.get());
    list.Add(second.get());
    QByteArray bytes = Store([&](CArchive& ar) { list.Serialize(ar); });
    // The last byte belongs to the second chunk, whose device info comes last, so the first chunk
    // is still complete.
    bytes.chop(1);
    CChunkPtrArr loaded;
    e = LoadFailure(bytes, [&](CArchive& ar) { loaded.Serialize(ar); });
    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    ASSERT_EQ(loaded.GetSize(), 1);
    EXPECT_EQ(loaded[0]->m_nLength, 600100);
    // The list is the sole owner of the chunk; the interrupted load leaves no extra reference
    // behind.
    EXPECT_EQ(loaded[0]->GetRefCount(), 1);
}

TEST(Chunks, ListAppendsAndEscapesLongCounts)
{
    CChunkPtrArr list;
    // 65535 is the smallest count that cannot be stored as a plain word, because 0xFFFF itself is
    // the mark for a long count.
    for (int i = 0; i < 65535; ++i) {
        CRefPtr<CChunk> c(new CChunk);
        c->m_nLength = i;
        list.Add(c.get());
    }
    const QByteArray bytes = Store([&](CArchive& ar) { list.Serialize(ar); });
    // Version word, mark and 32-bit count together make up the first 8 bytes.
    EXPECT_EQ(bytes.left(8), Bytes().w(10).w(0xFFFF).dw(65535).bytes());
    CChunkPtrArr loaded;
    CRefPtr<CChunk> present(new CChunk);
    loaded.Add(present.get());
    Load(bytes, [&](CArchive& ar) { loaded.Serialize(ar); });
    ASSERT_EQ(loaded.GetSize(), 65536) << "loading appends";
    EXPECT_EQ(loaded[0], present.get());
    // The chunk already present takes index 0 and shifts the loaded ones by one, so the last of
    // them, with length 65534, sits at 65535.
    EXPECT_EQ(loaded[65535]->m_nLength, 65534);

    CChunkPtrArr one;
    one.Add(present.get());
    EXPECT_EQ(Store([&](CArchive& ar) { one.Serialize(ar); }).left(4),
              vmtest::FromHex("0a 00 01 00"));
}

TEST(Chunks, CopyLeavesTheLegacyReaderFieldsAndTheFile)
{
    CRefPtr<CChunk> c(new CChunk);
    FillChunk(*c);
    c->m_nLegacyStart = 5;
    c->m_nLegacyEnd = 9;
    c->m_nLegacyRateCode = 2;
    c->m_nLegacySampleCount = 77;
    c->m_nLegacyStartStamp = 1000;
    // A value other than the default, so that the check for 0 below proves the patient state was
    // not copied.
    c->m_patientState.m_bytes[CPatientState::kPhotic] = -1;
    CRefPtr<CChunk> copy(new CChunk);
    copy->Copy(*c);
    EXPECT_EQ(copy->m_strDeviceInfo, c->m_strDeviceInfo);
    EXPECT_TRUE(copy->m_hookup.IsEqual(&c->m_hookup));
    EXPECT_EQ(copy->m_nFileOffset, c->m_nFileOffset);
    EXPECT_EQ(copy->m_syncValues, c->m_syncValues);
    // Copying carries the path over, whereas storing to an archive drops it.
    EXPECT_EQ(copy->m_strFileName, c->m_strFileName);
    EXPECT_EQ(copy->m_nLegacyEnd, 9);
    EXPECT_EQ(copy->m_nLegacyRateCode, 2);
    EXPECT_EQ(copy->m_nLegacySampleCount, 0);
    EXPECT_EQ(copy->m_nLegacyStartStamp, 0);
    EXPECT_EQ(copy->m_patientState.GetPhotic(), 0);
    // A copy that clears its target before reading the source would lose the data here, and one
    // that appends would end up with 38 electrodes.
    copy->Copy(*copy);
    EXPECT_EQ(copy->m_syncValues, c->m_syncValues) << "copying onto itself keeps the sync values";
    EXPECT_EQ(copy->m_hookup.GetSize(), 19);
}

TEST(Chunks, InfoTree)
{
    CRefPtr<CChunk> c(new CChunk);
    FillChunk(*c);
    // Larger than a signed 32-bit number can hold, so the tree must print the offset from its full
    // width.
    c->m_nFileOffset = 3000000000LL;
    const COleDateTime start(2024, 3, 5, 10, 0, 0);
    struct Case {
        double seconds;
        const char* text;
    };
    // The expected texts keep one decimal and do not round up: 0.05 gives 0.0, and an end before
    // the start stays negative, with -1.55 giving -1.5.
    for (const Case k : {Case{12.345, "12.3"}, Case{0.05, "0.0"}, Case{1200.0, "1200.0"},
                         Case{-1.55, "-1.5"}}) {
        c->m_timeStart = start;
        c->m_timeEnd = start + COleDateTimeSpan(k.seconds / 86400);
        CRefPtr<CXmlNode> node(new CXmlNode(QStringLiteral("Chunk")));
        c->FillInfoTree(node.get());
        EXPECT_EQ(node->m_attributes[3]->m_strName, QStringLiteral("Duration (s)"));
        EXPECT_EQ(node->m_attributes[3]->m_strValue, QString::fromLatin1(k.text)) << k.seconds;
    }
    // A quarter of a second past 20 minutes, shown as .2 both in the end time and in the duration
    // of 1200.25 seconds.
    c->m_timeEnd = start + COleDateTimeSpan(0, 0, 20, 0) + COleDateTimeSpan(0.25 / 86400);
    CRefPtr<CXmlNode> node(new CXmlNode(QStringLiteral("Chunk")));
    c->FillInfoTree(node.get());
    QStringList pairs;
    for (qsizetype i = 0; i < node->m_attributes.GetSize(); ++i)
        pairs << node->m_attributes[i]->m_strName + u'=' + node->m_attributes[i]->m_strValue;
    // The order of the attributes is checked as well as their text. "32 bit" is 0 in spite of 76
    // bytes per sample because this chunk was never loaded, and FillChunk leaves the flag alone.
    EXPECT_EQ(pairs, QStringList({
                         QStringLiteral("DeviceInfo=Amplifier 19 ch, v6.0"),
                         QStringLiteral("TimeStart=2024.03.05 10:00:00.0"),
                         QStringLiteral("TimeEnd=2024.03.05 10:20:00.2"),
                         QStringLiteral("Duration (s)=1200.2"),
                         QStringLiteral("length=600100"),
                         QStringLiteral("LeftMargin=100"),
                         QStringLiteral("BytesPerSample=76"),
                         QStringLiteral("32 bit=0"),
                         QStringLiteral("FileOffset=3000000000"),
                         QStringLiteral("Fs=500"),
                         QStringLiteral("HiPass=0.16"),
                         QStringLiteral("File=/records/a.dat"),
                     }));
    ASSERT_EQ(node->m_children.GetSize(), 2);
    EXPECT_EQ(node->m_children[0]->m_strName, QStringLiteral("Hookup"));
    EXPECT_EQ(node->m_children[0]->m_attributes[0]->m_strValue, QStringLiteral("h"));
    const CXmlNode* sync = node->m_children[1];
    EXPECT_EQ(sync->m_strName, QStringLiteral("Sync"));
    // One attribute per sync value, named by its index.
    ASSERT_EQ(sync->m_attributes.GetSize(), 3);
    EXPECT_EQ(sync->m_attributes[1]->m_strName, QStringLiteral("1"));
    EXPECT_EQ(sync->m_attributes[1]->m_strValue, QStringLiteral("12.5"));
    EXPECT_EQ(sync->m_attributes[2]->m_strValue, QStringLiteral("1000.25"));
}

TEST(Chunks, SeekDataReadsBeyondFiveGigabytes)
{
    const QString path = vmtest::MakeTempFolder() + QStringLiteral("/sparse.dat");
    // The position needs more than 32 bits, so a truncated seek would land somewhere else and read
    // other bytes.
    const ULONGLONG far = (ULONGLONG(5) << 30) + 4096 + 6; // 5 GiB and a bit
    {
        // The block closes the file before the chunk opens it. Only the two marks are written; the
        // length is set without filling the space between them.
        CFile file(path, CFile::modeCreate | CFile::modeReadWrite);
        file.SetLength(far + 64);
        file.WriteAt((ULONGLONG(1) << 32) + 16, "low!", 4);
        file.WriteAt(far, "far away", 8);
    }
    CRefPtr<CChunk> chunk(new CChunk);
    chunk->m_strFileName = path;
    chunk->m_nFileOffset = LONGLONG(far) - 2 * 4; // two frames of 4 bytes before the mark
    chunk->m_nBytesPerSample = 4;

    // Frame 2 lies at the file offset plus 2 * 4 bytes, which is exactly the mark.
    EXPECT_EQ(chunk->SeekData(chunk->GetDataPosition(2)), LONGLONG(far));
    char buffer[8] = {};
    ASSERT_NE(chunk->GetDataFile(), nullptr);
    ASSERT_EQ(chunk->GetDataFile()->Read(buffer, 8), 8);
    EXPECT_EQ(QByteArray(buffer, 8), QByteArray("far away"));

    // Seeking back works on the same open file. Cut to 32 bits this position would be 16, where
    // the mark is not found.
    EXPECT_EQ(chunk->SeekData((LONGLONG(1) << 32) + 16), (LONGLONG(1) << 32) + 16);
    ASSERT_EQ(chunk->GetDataFile()->Read(buffer, 4), 4);
    EXPECT_EQ(QByteArray(buffer, 4), QByteArray("low!"));

    // The file stays open for the chunk's life and is shared with writers.
    CFile writer(path, CFile::modeWrite | CFile::modeNoTruncate | CFile::shareDenyNone);
    EXPECT_TRUE(writer.IsOpen());
    // A negative position is refused with -1, the same result as for a file that cannot be opened.
    EXPECT_EQ(chunk->SeekData(-5), -1);
}

TEST(Chunks, SeekDataOnAMissingFileFailsUntilTheFileExists)
{
    const QString path = vmtest::MakeTempFolder() + QStringLiteral("/late.dat");
    CRefPtr<CChunk> chunk(new CChunk);
    chunk->m_strFileName = path;
    EXPECT_EQ(chunk->SeekData(0), -1);
    EXPECT_EQ(chunk->GetDataFile(), nullptr);
    // Asked twice, since a failed opening must neither leave a file object behind nor change the
    // next answer.
    EXPECT_EQ(chunk->SeekData(0), -1);
    {
        // Closed at the end of the block, so the six bytes are in place when the chunk opens the
        // file.
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        file.Write("abcdef", 6);
    }
    EXPECT_EQ(chunk->SeekData(3), 3) << "the next call opens it";
    char buffer[3] = {};
    ASSERT_EQ(chunk->GetDataFile()->Read(buffer, 3), 3);
    EXPECT_EQ(QByteArray(buffer, 3), QByteArray("def"));
}
