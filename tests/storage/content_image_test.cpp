// The document image: its byte layout, the parts each older schema holds,
// and what loading checks.

#include "tests/storage/DocumentTestSupport.h"

#include <gtest/gtest.h>

using namespace documenttest;

namespace {

// Pins the writer and the reader separately: the stored document must match hand-written bytes,
// and the load then starts from those same bytes rather than from the writer's output. A matching
// mistake in both directions, which a round trip would let through, shows up here.
TEST(ContentImage, MinimalDocumentGoldenBytes)
{
    modeltest::FakeApp app;
    CVmDocContent doc;
    doc.m_StartTime = COleDateTime(2.0); // 1 January 1900
    // Fixed on purpose: storing an empty text puts the running program's version in, and the
    // expected bytes would then change with that version.
    doc.m_strProgInfo = QStringLiteral("V");
    doc.m_Intervals.Add(new ARange(QStringLiteral("I")));
    doc.m_Intervals.Add(new ARange(QStringLiteral("J")));
    doc.m_SaveHistory.Add(new CVmDocSaveHistoryItem(COleDateTime(3.0), 0, -1, 0x1234));
    // The arguments are time, kind, parent index and offset. Kind 2 and parent 0 differ from the
    // first item's 0 and -1, so swapped fields would show in the bytes.
    doc.m_SaveHistory.Add(new CVmDocSaveHistoryItem(COleDateTime(4.0), 2, 0, 0x5678));
    doc.m_nHistoryIndex = 1;

    // Numbers are stored low byte first, and a short string has a one-byte length before it. The
    // object arrays use the MFC archive's tags: ff ff introduces a new class with its schema, name
    // length and name, and classes and objects share one running number. ARange is 1 and its
    // objects 2 and 3, so the history class becomes 4; a later object of a known class stores
    // 0x8000 plus the class number, hence 01 80 and 04 80. Adding an object earlier in the image
    // shifts the later numbers.
    const QByteArray expected = vmtest::FromHex(
        "18 00"                            // schema 24
        "00 00 00 00  00 00 00 00 00 00 00 40" // start time: valid, 2.0
        "01 56"                            // "V"
        "00 00 00 00"                      // start point
        "1e 00 00 00"                      // speed 30
        "00 00 00 00 00 00 1c 40"          // sensitivity 7.0
        "00 00 00 00 00 c0 62 40"          // low-pass 150.0
        "00 00 00 00 00 00 00 00"          // high-pass 0.0
        "00 00 00 00  00 00 00 00"         // hidden, synchro
        "05 00 00 00"                      // flags: labels, notch
        "00 00 00 00"                      // capture-window mask
        "ff ff ff ff  00 00 00 00"         // current montage -1, no montages
        "01 00 00 00"                      // current save 1
        "0a 00 00 00"                      // chunks: schema 10, none
        "0a 00 00 00"                      // events: schema 10, none
        "02 00"                            // two intervals
        "ff ff 01 00 06 00 41 52 61 6e 67 65" // new class "ARange" (1), object 2
        "01 49 00 00"                      //   "I", no ranges
        "01 80"                            // class 1 again, object 3
        "01 4a 00 00"                      //   "J", no ranges
        "0a 00 ff ff 00 00 00 00 00 ff ff ff ff ff ff 00 ff ff 00" // summary
        "00 00"                            // no video segments
        "02 00"                            // two saves
        "ff ff 01 00 15 00"                // new class (4), object 5
        "43 56 6d 44 6f 63 53 61 76 65 48 69 73 74 6f 72 79 49 74 65 6d"
        "01 00 00 00 00 00 00 00 00 00 00 00 08 40 00 00 00 00 ff ff ff ff"
        "34 12 00 00 00 00 00 00"
        "04 80"                            // class 4 again, object 6
        "01 00 00 00 00 00 00 00 00 00 00 00 10 40 02 00 00 00 00 00 00 00"
        "78 56 00 00 00 00 00 00"
        "00 00 00");                       // selection: no name, no ranges
    // Compared as hex text so that a mismatch prints readable bytes.
    EXPECT_EQ(vmtest::ToHex(Image(doc)).toStdString(), vmtest::ToHex(expected).toStdString());
    EXPECT_EQ(doc.m_nSchema, 24);

    CVmDocContent loaded;
    // LoadImage returns the error text; an empty one means the load succeeded.
    ASSERT_EQ(LoadImage(expected, loaded), "");
    EXPECT_EQ(loaded.m_StartTime, COleDateTime(2.0));
    EXPECT_EQ(loaded.m_strProgInfo, QStringLiteral("V"));
    EXPECT_EQ(loaded.m_nCurMontage, -1);
    ASSERT_EQ(loaded.m_Intervals.GetSize(), 2);
    EXPECT_EQ(loaded.m_Intervals[1]->m_strName, QStringLiteral("J"));
    ASSERT_EQ(loaded.m_SaveHistory.GetSize(), 2);
    EXPECT_EQ(loaded.m_SaveHistory[1]->m_nKind, 2);
    EXPECT_EQ(loaded.m_SaveHistory[1]->m_nParentIndex, 0);
    EXPECT_EQ(loaded.m_SaveHistory[1]->m_nOffset, 0x5678);
    EXPECT_EQ(loaded.m_nHistoryIndex, 1);
}

// The field checks say which item was lost when something breaks; the byte comparison at the end
// also covers what they leave out.
TEST(ContentImage, EveryItemSurvivesARoundTrip)
{
    modeltest::FakeApp app;
    CVmDocContent doc;
    // The literals expected below are the values FillContent sets, so a change there has to be
    // followed here.
    FillContent(doc);
    const QByteArray bytes = Image(doc);

    CVmDocContent loaded;
    ASSERT_EQ(LoadImage(bytes, loaded), "");
    EXPECT_EQ(loaded.m_nSchema, 24);
    EXPECT_EQ(loaded.m_StartTime, doc.m_StartTime);
    EXPECT_EQ(loaded.m_strProgInfo, QStringLiteral("Version 5.9 Rev.3"));
    EXPECT_EQ(loaded.m_nStartPoint, 400);
    EXPECT_EQ(loaded.m_nSpeed, 15);
    EXPECT_EQ(loaded.m_dYScale, 10.0);
    EXPECT_EQ(loaded.m_dLoPass, 35.0);
    EXPECT_EQ(loaded.m_dHiPass, 0.5);
    EXPECT_EQ(loaded.m_nHidden, 1);
    EXPECT_EQ(loaded.m_nSynchro, 1);
    EXPECT_EQ(loaded.m_bLabels, 0);
    EXPECT_EQ(loaded.m_b50HzReject, 0);
    EXPECT_EQ(loaded.m_nCameraMask, 3);
    ASSERT_EQ(loaded.m_Montages.GetSize(), 2);
    // Loading creates new montage objects, so they are compared by content, not by pointer.
    EXPECT_TRUE(loaded.m_Montages[0]->IsEqual(*doc.m_Montages[0]));
    EXPECT_TRUE(loaded.m_Montages[1]->IsEqual(*doc.m_Montages[1]));
    EXPECT_EQ(loaded.m_nCurMontage, 1);
    ASSERT_EQ(loaded.m_Chunks.GetSize(), 1);
    EXPECT_EQ(loaded.m_Chunks[0]->m_strFileName, QStringLiteral("/rec/a.chunk"));
    EXPECT_EQ(loaded.m_Chunks[0]->m_nLength, 1000);
    EXPECT_EQ(loaded.m_Chunks[0]->m_syncValues, (std::vector<float>{0.0f, 250.5f}));
    ASSERT_EQ(loaded.m_Events.GetSize(), 2);
    EXPECT_EQ(loaded.m_Events[1]->m_nStateGroup, 2);
    ASSERT_EQ(loaded.m_Intervals.GetSize(), 1);
    EXPECT_EQ(loaded.m_Intervals[0]->GetSize(), 2);
    EXPECT_EQ(loaded.m_FileSummary.m_strFamily, QStringLiteral("Ivanova"));
    EXPECT_FALSE(loaded.m_FileSummary.IsDifferent(doc.m_FileSummary));
    ASSERT_EQ(loaded.m_Videos.GetSize(), 1);
    EXPECT_EQ(loaded.m_Videos[0]->m_avi, QStringLiteral("/rec/a_(0).wmv"));
    EXPECT_EQ(loaded.m_Videos[0]->m_frame_times.size(), 3u);
    // The index agrees with the segment's place in the array: 0 for the only one here, and 1 for
    // the second of two in the older-schema test.
    EXPECT_EQ(loaded.m_Videos[0]->m_index, 0);
    ASSERT_EQ(loaded.m_SaveHistory.GetSize(), 2);
    EXPECT_EQ(loaded.m_nHistoryIndex, 1);
    ASSERT_EQ(loaded.m_Selection.GetSize(), 1);
    EXPECT_EQ(loaded.m_Selection.GetBegin(), doc.m_Selection.GetBegin());

    // Our own images read and write back byte for byte.
    EXPECT_EQ(Image(loaded), bytes);
}

TEST(ContentImage, EmptyProgramTextTakesThisVersion)
{
    modeltest::FakeApp app;
    CVmDocContent doc;
    // Called for its side effect: storing writes the version text into the document itself, not
    // just into the image, so the returned bytes are dropped.
    Image(doc);
    EXPECT_EQ(doc.m_strProgInfo, AppGetVersionString());
    EXPECT_TRUE(doc.m_strProgInfo.startsWith(QStringLiteral("Version 6.0 Rev.")))
        << doc.m_strProgInfo.toStdString();
}

// An image of \a schema written from the table: each item only where the
// schema holds it.
QByteArray GateImage(WORD schema)
{
    const COleDateTime t0(2024, 3, 5, 10, 0, 0);
    // Alive until the archive is done: it tells objects apart by address.
    std::vector<std::unique_ptr<CMontage>> montages;
    auto montage = [&](const char* name) {
        // Each montage is held by its own pointer, so its address stays the same when the vector
        // grows. The reference m is good only until the next emplace_back; callers get the raw
        // pointer.
        auto& m = montages.emplace_back(std::make_unique<CMontage>());
        m->m_strName = QString::fromLatin1(name);
        m->AddTrace(NewTrace("E1", "E2"));
        return m.get();
    };
    return modeltest::Store([&](CArchive& ar) {
        // The order is the format. These items are present in each schema written here; speed 25
        // differs from the default 30, so a reader that skipped it would be noticed.
        ar << schema << t0 << QStringLiteral("P") << LONG(0) << LONG(25) << 5.0 << 70.0 << 0.5
           << LONG(1) << LONG(2) << LONG(7); // flags: labels, camera bit, notch
        // The separate mask is 2 while the camera bit in the flags would give 1, so the loaded
        // value tells which of the two the reader used.
        if (schema >= 24)
            ar << LONG(2);
        if (schema >= 19) {
            // Current montage first, then the count, and then the montages themselves without
            // class tags.
            ar << LONG(1) << LONG(2);
            montage("M1")->Serialize(ar);
            montage("M2")->Serialize(ar);
        }
        // The current save is held from schema 22 on, although the history itself begins with 20.
        if (schema >= 22)
            ar << LONG(0);
        CChunkPtrArr chunks;
        // Stored without a file name, so a name found after loading can only come from the
        // separate item further down.
        chunks.Add(NewChunk(QString(), 0, 500));
        chunks.Serialize(ar);
        CEventPtrArr events;
        events.InsertSorted(NewEvent(t0, "e"));
        events.Serialize(ar);
        CIntervalArray intervals;
        intervals.Add(new ARange(QStringLiteral("I")));
        intervals.Serialize(ar);
        CFileSummary().Serialize(ar);
        CVideoSegmentArray videos;
        videos.Add(new CVideoSegment);
        videos.Add(new CVideoSegment);
        videos.Serialize(ar);
        // Schema 18 holds a single montage, after the videos and with neither index nor count;
        // from 19 on the montages come before the chunks.
        if (schema == 18)
            montage("M18")->Serialize(ar);
        if (schema >= 20) {
            CSaveHistoryArray history;
            history.Add(new CVmDocSaveHistoryItem(t0, 0, -1, 777));
            history.Serialize(ar);
        }
        // One name for each chunk: this image has one chunk and so one string, while the minimal
        // document has no chunks and goes straight from its saves to the selection.
        if (schema >= 21)
            ar << QStringLiteral("c.chunk");
        if (schema >= 22) {
            ARange selection;
            selection.AddRange(t0, t0 + COleDateTimeSpan(0, 0, 0, 1));
            selection.Serialize(ar);
        }
    });
}

TEST(ContentImage, OlderSchemasReadWhatTheyHold)
{
    for (WORD schema = 16; schema <= 24; ++schema) {
        // Adds the schema number to each failure message, since the same checks run nine times.
        SCOPED_TRACE(schema);
        CVmDocContent doc;
        ASSERT_EQ(LoadImage(GateImage(schema), doc), "");
        EXPECT_EQ(doc.m_nSchema, schema);
        EXPECT_EQ(doc.m_nSpeed, 25);
        EXPECT_EQ(doc.m_bLabels, 1);
        EXPECT_EQ(doc.m_b50HzReject, 1);
        // Before 24 the mask is bit 1 of the flags word alone.
        EXPECT_EQ(doc.m_nCameraMask, schema >= 24 ? 2 : 1);
        if (schema >= 19) {
            ASSERT_EQ(doc.m_Montages.GetSize(), 2);
            EXPECT_EQ(doc.m_Montages[1]->m_strName, QStringLiteral("M2"));
            EXPECT_EQ(doc.m_nCurMontage, 1);
        } else if (schema == 18) {
            ASSERT_EQ(doc.m_Montages.GetSize(), 1);
            EXPECT_EQ(doc.m_Montages[0]->m_strName, QStringLiteral("M18"));
            // Schema 18 stores no current index; its only montage becomes the current one.
            EXPECT_EQ(doc.m_nCurMontage, 0);
        } else {
            EXPECT_EQ(doc.m_Montages.GetSize(), 0);
        }
        // Schemas 20 and 21 load a saved item and still have no current save: the index stays -1
        // because the image does not hold it.
        EXPECT_EQ(doc.m_nHistoryIndex, schema >= 22 ? 0 : -1);
        EXPECT_EQ(doc.m_SaveHistory.GetSize(), schema >= 20 ? 1 : 0);
        ASSERT_EQ(doc.m_Chunks.GetSize(), 1);
        EXPECT_EQ(doc.m_Chunks[0]->m_strFileName,
                  schema >= 21 ? QStringLiteral("c.chunk") : QString());
        EXPECT_EQ(doc.m_Selection.GetSize(), schema >= 22 ? 1 : 0);
        EXPECT_EQ(doc.m_Events.GetSize(), 1);
        EXPECT_EQ(doc.m_Intervals.GetSize(), 1);
        ASSERT_EQ(doc.m_Videos.GetSize(), 2);
        EXPECT_EQ(doc.m_Videos[1]->m_index, 1);
    }
}

TEST(ContentImage, ANewerSchemaIsRefused)
{
    QByteArray bytes = GateImage(24);
    const WORD newer = 25;
    // The schema is the first WORD of the image. Everything after it remains a valid schema 24
    // image, so the refusal comes from the number alone.
    bytes.replace(0, 2, QByteArray(reinterpret_cast<const char*>(&newer), 2));
    CVmDocContent doc;
    EXPECT_EQ(LoadImage(bytes, doc), "Version mistmatch CVmDoc (cause 7)");
}

TEST(ContentImage, StartPointOutsideTheRecordIsReset)
{
    // 500 frames at 100 Hz after no margin: 5 s, 2000 ticks; a chunk without
    // a rate adds nothing (and divides by nothing).
    struct Case {
        LONG startPoint;
        LONG expected;
    };
    // The end of the record counts as inside: 2000 is kept and 2001 goes back to 0. Were the 700
    // frames without a rate counted at 100 Hz, they would add 2800 ticks and 2001 would be kept.
    for (const Case& c : {Case{2000, 2000}, Case{2001, 0}, Case{-1, 0}, Case{0, 0}, Case{1999, 1999}}) {
        CVmDocContent doc;
        doc.m_nStartPoint = c.startPoint;
        doc.m_Chunks.Add(NewChunk(QString(), 0, 500));
        CChunk* noRate = NewChunk(QString(), 0, 700);
        noRate->m_dSamplingRate = 0;
        doc.m_Chunks.Add(noRate);
        CVmDocContent loaded;
        modeltest::FakeApp app;
        ASSERT_EQ(LoadImage(Image(doc), loaded), "");
        EXPECT_EQ(loaded.m_nStartPoint, c.expected) << c.startPoint;
    }
}

// A load must clear the items its image lacks as well as overwrite those it holds.
TEST(ContentImage, ALoadReplacesWhatWasThere)
{
    modeltest::FakeApp app;
    CVmDocContent first;
    FillContent(first);
    CVmDocContent second;
    second.m_Montages.Add(new CMontage);
    second.m_nHistoryIndex = 5;

    // Loading the same image twice leaves one set of montages.
    CVmDocContent doc;
    const QByteArray bytes = Image(first);
    ASSERT_EQ(LoadImage(bytes, doc), "");
    // If loading appended, this second pass would leave four montages, two chunks and four events.
    ASSERT_EQ(LoadImage(bytes, doc), "");
    EXPECT_EQ(doc.m_Montages.GetSize(), 2);
    EXPECT_EQ(doc.m_Chunks.GetSize(), 1);
    EXPECT_EQ(doc.m_Events.GetSize(), 2);

    // An old image without montages or history leaves none behind.
    ASSERT_EQ(LoadImage(GateImage(17), doc), "");
    EXPECT_EQ(doc.m_Montages.GetSize(), 0);
    EXPECT_EQ(doc.m_SaveHistory.GetSize(), 0);
    EXPECT_EQ(doc.m_nHistoryIndex, -1);
    EXPECT_EQ(doc.m_Selection.GetSize(), 0);
}

TEST(ContentImage, EveryCutImageFailsCleanly)
{
    modeltest::FakeApp app;
    CVmDocContent doc;
    FillContent(doc);
    const QByteArray bytes = Image(doc);
    // Tries each length from 0 to one byte short of the whole. The image has no optional tail, so
    // losing just the last byte must also be reported. EXPECT lets the loop go on and list each
    // length that loads without an error.
    for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
        CVmDocContent loaded;
        EXPECT_FALSE(LoadImage(bytes.left(cut), loaded).empty()) << cut;
    }
}

TEST(ContentImage, SaveHistoryItemOfAnotherSchemaFails)
{
    CVmDocSaveHistoryItem item(COleDateTime(3.0), 1, 0, 99);
    QByteArray bytes = modeltest::Store(item);
    // Schema 2, time 12 (a 4-byte status and an 8-byte double), kind 4, parent 4 and offset 8: 30
    // bytes. The schema comes first, which is what lets the test change it through byte 0.
    ASSERT_EQ(bytes.size(), 2 + 12 + 4 + 4 + 8);
    CVmDocSaveHistoryItem loaded;
    // The untouched bytes load first, so the failure below can only come from the changed schema.
    modeltest::Load(bytes, loaded);
    EXPECT_EQ(loaded.m_nOffset, 99);
    // Turns the item's own schema from 1 into 2; this number is separate from the document's 24.
    bytes[0] = 2;
    // LoadError returns a pair whose first part is the archive exception's cause.
    EXPECT_EQ(modeltest::LoadError(bytes, [&](CArchive& ar) { loaded.Serialize(ar); }).first,
              CArchiveException::genericException);
}

} // namespace
