// The scan's reader of a record's facts: it must give what a quiet
// document open gives, field by field, or leave the record to that open.

#include "platform/CArchive.h"
#include "platform/CFile.h"
#include "platform/CMemFile.h"
#include "shell/CReindexScan.h"
#include "storage/ContainerFormat.h"
#include "tests/shell_ui/RecordFixtures.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Reading = CReindexScan::Reading;

const COleDateTime kStart{2024, 3, 5, 10, 0, 0};

// Serializes a document's content into bytes in memory, without any container around them, so that
// a test can also alter the image before it is written.
QByteArray ImageOf(CVmDocContent& content)
{
    CMemFile memory;
    CArchive ar(&memory, CArchive::store, 4096);
    content.SerializeContent(ar);
    // The archive buffers up to 4096 bytes. Without this Close the end of the image could be
    // missing from what Detach returns.
    ar.Close();
    return memory.Detach();
}

// A container holding one block of \a image, its data elsewhere.
void WriteContainer(const QString& path, const QByteArray& image)
{
    CFile file(path, CFile::modeCreate | CFile::modeReadWrite);
    container::WriteContentBlock(file, image);
}

// Makes a video segment of ten seconds. With start or end false that time stays unset, which the
// tests use for a video never started or never ended.
CVideoSegment* Segment(const QString& avi, bool start = true, bool end = true)
{
    auto* segment = new CVideoSegment;
    segment->m_avi = avi;
    if (start)
        segment->m_begin = kStart;
    if (end)
        segment->m_end = kStart + COleDateTimeSpan(0, 0, 0, 10);
    return segment;
}

// A record of two chunks (2 s and 1.5 s) with a patient, and \a videos.
void WriteRecord(const QString& path, const std::vector<CVideoSegment*>& videos)
{
    // 875 samples of 2 channels cover both chunks, 500 and 375. The second chunk starts at byte
    // 2000, which is 500 samples times 2 channels times 2 bytes.
    const QString data = path + QStringLiteral(".chunk");
    generated::WriteChunkFile(data, 875, 2, false, [](int, std::int64_t k) { return double(k); });
    CVmDocContent content;
    content.m_StartTime = kStart;
    content.m_Chunks.Add(generated::NewChunk(data, 0, 500, 2, 250, kStart));
    // Starts a minute after the first chunk, although that lasts only 2 s. The gap must not count
    // in the duration: 2 s and 1.5 s, each cut to whole seconds, give 3.
    content.m_Chunks.Add(generated::NewChunk(data, 2000, 375, 2, 250, kStart + COleDateTimeSpan(0, 0, 1, 0)));
    content.m_FileSummary.m_strFamily = QStringLiteral("Петров");
    content.m_FileSummary.m_strFirst = QStringLiteral("Иван");
    content.m_FileSummary.m_strSecond = QStringLiteral("Ильич");
    content.m_FileSummary.m_strID = QStringLiteral("P-17");
    for (CVideoSegment* segment : videos)
        content.m_Videos.Add(segment);
    WriteContainer(path, ImageOf(content));
}

// An image of schema 17: no montages, save history, chunk file names or
// selection; its chunk's frames lie in the container itself.
QByteArray OldImage()
{
    CMemFile memory;
    CArchive ar(&memory, CArchive::store, 4096);
    // The schema number comes first and the fields follow in the order of that schema. The casts
    // fix the width of each value in the stream, so neither they nor the order may change.
    ar << WORD(17) << kStart << QStringLiteral("P") << LONG(0) << LONG(25) << 5.0 << 70.0 << 0.5 << LONG(1)
       << LONG(2) << LONG(7);
    CChunkPtrArr chunks;
    // 2500 samples at 250 per second, hence the 10 seconds the old-schema case expects.
    chunks.Add(generated::NewChunk(QString(), 0, 2500, 1, 250, kStart));
    chunks.Serialize(ar);
    CEventPtrArr().Serialize(ar);
    CIntervalArray().Serialize(ar);
    CFileSummary summary;
    summary.m_strFamily = QStringLiteral("Old");
    summary.Serialize(ar);
    CVideoSegmentArray().Serialize(ar);
    ar.Close();
    return memory.Detach();
}

// Compares two rows field by field. Sizes and dates are compared exactly, since both ways of
// reading must arrive at the same values and not merely close ones. The date's status is checked
// as well as its number.
void ExpectSameFacts(const CFileListItem& a, const CFileListItem& b, const char* what)
{
    EXPECT_EQ(a.m_strPath, b.m_strPath) << what;
    EXPECT_EQ(a.m_Date.m_dt, b.m_Date.m_dt) << what;
    EXPECT_EQ(a.m_Date.GetStatus(), b.m_Date.GetStatus()) << what;
    EXPECT_EQ(a.m_dFileSize, b.m_dFileSize) << what;
    EXPECT_EQ(a.m_dVideoSize, b.m_dVideoSize) << what;
    EXPECT_EQ(a.m_strName, b.m_strName) << what;
    EXPECT_EQ(a.m_strID, b.m_strID) << what;
    EXPECT_EQ(a.m_nDuration, b.m_nDuration) << what;
    EXPECT_EQ(a.m_VideoFiles, b.m_VideoFiles) << what;
}

} // namespace

TEST(ReindexReader, GivesWhatAQuietOpenGivesOrLeavesTheRecordToIt)
{
    const QString dir = vmtest::MakeTempFolder(QStringLiteral("readers"));
    const QString video = dir + QStringLiteral("/cam/v1.wmv");
    vmtest::WriteFile(video, QByteArray(1234, 'v'));
    // A video file the record names in a folder that is gone, found beside it.
    vmtest::WriteFile(dir + QStringLiteral("/moved.files/v2.wmv"), QByteArray(77, 'w'));

    using Check = std::function<void(const QString& path, const CFileListItem& full)>;
    // One record file: how to make it, what ReadFacts must answer for it, and an optional check of
    // the facts from the full open.
    struct Case {
        const char* file;
        std::function<void(const QString& path)> make;
        Reading reading;
        Check check;
    };
    const Case cases[] = {
        {"saved.tarvik_eeg", [](const QString& p) { ASSERT_TRUE(recordfixture::SaveRecord(p)); }, Reading::record,
         nullptr},
        {"patient-and-video.tarvik_eeg",
         [&](const QString& p) {
             // Only one of these four segments is to be listed: the repeat, the empty name and the
             // one without a start time drop out. The video size is therefore 1234 and not 2468.
             WriteRecord(p, {Segment(video), Segment(video), Segment(QString()),
                             Segment(dir + QStringLiteral("/cam/unstarted.wmv"), false)});
         },
         Reading::record,
         [&](const QString& p, const CFileListItem& full) {
             EXPECT_EQ(full.m_strName, QStringLiteral("Петров Иван Ильич"));
             EXPECT_EQ(full.m_strID, QStringLiteral("P-17"));
             EXPECT_EQ(full.m_nDuration, 3) << "whole seconds per chunk";
             EXPECT_EQ(full.m_VideoFiles, QStringList{video});
             EXPECT_EQ(full.m_dVideoSize, 1234.0);
             EXPECT_EQ(full.m_dFileSize, double(QFileInfo(p).size()));
         }},
        {"empty.tarvik_eeg",
         [](const QString& p) {
             CVmDocContent empty;
             WriteContainer(p, ImageOf(empty));
         },
         Reading::record,
         [](const QString&, const CFileListItem& full) {
             EXPECT_TRUE(full.m_strPath.isEmpty()) << "an empty record gives no row";
         }},
        {"old-schema.tarvik_eeg", [](const QString& p) { WriteContainer(p, OldImage()); }, Reading::record,
         [](const QString&, const CFileListItem& full) { EXPECT_EQ(full.m_nDuration, 10); }},
        {"moved.tarvik_eeg", [&](const QString& p) { WriteRecord(p, {Segment(dir + QStringLiteral("/gone/v2.wmv"))}); },
         Reading::undecided,
         [&](const QString&, const CFileListItem& full) {
             // The file is found in the folder named after the record, moved.files for
             // moved.tarvik_eeg. ReadFacts does not settle such a record itself but answers
             // undecided.
             EXPECT_EQ(full.m_VideoFiles, QStringList{dir + QStringLiteral("/moved.files/v2.wmv")});
         }},
        {"unended-video.tarvik_eeg", [&](const QString& p) { WriteRecord(p, {Segment(video, true, false)}); },
         Reading::undecided, nullptr},
        {"older.eeg", [](const QString& p) { vmtest::WriteFile(p, vmtest::FromHex("d0 cf 11 e0 a1 b1 1a e1 00 00")); },
         Reading::undecided, nullptr},
        {"no-record.tarvik_eeg", [](const QString& p) { vmtest::WriteFile(p, "no record at all"); }, Reading::noRecord,
         nullptr},
        {"cut.tarvik_eeg",
         [](const QString& p) {
             ASSERT_TRUE(recordfixture::SaveRecord(p));
             const QByteArray bytes = vmtest::ReadFile(p);
             // Nine bytes short at the end is enough for both ways to find no record.
             vmtest::WriteFile(p, bytes.left(bytes.size() - 9));
         },
         Reading::noRecord, nullptr},
        {"torn-save.tarvik_eeg",
         [](const QString& p) {
             ASSERT_TRUE(recordfixture::SaveRecord(p));
             // A whole saved record with 100 stray bytes behind it, which must not be read as the
             // record before them.
             vmtest::WriteFile(p, vmtest::ReadFile(p) + QByteArray(100, '\x07'));
         },
         Reading::noRecord, nullptr},
        {"newer.tarvik_eeg",
         [](const QString& p) {
             CVmDocContent content;
             content.m_Chunks.Add(generated::NewChunk(p + QStringLiteral(".chunk"), 0, 10, 1, 250, kStart));
             QByteArray image = ImageOf(content);
             // The image begins with the schema number, low byte first, so this one byte makes it
             // a schema newer than the program knows.
             image[0] = char(CVmDocContent::kSchema + 1);
             WriteContainer(p, image);
         },
         Reading::noRecord, nullptr},
    };
    for (const Case& c : cases) {
        const QString path = dir + u'/' + QLatin1String(c.file);
        c.make(path);
        CFileListItem light, full, scanned;
        // Three readings of the same file: light from the facts reader alone, full from the
        // document open, and scanned from OpenQuietly, which the scan itself uses.
        const Reading reading = CReindexScan::ReadFacts(path, &light);
        EXPECT_EQ(reading, c.reading) << c.file;
        const bool opened = CReindexScan::OpenDocumentQuietly(path, &full);
        // Undecided means the facts reader leaves the answer to the open, so its row is not
        // compared. For noRecord the rows are compared too: a failed reading must leave the same
        // row as a failed open.
        if (reading != Reading::undecided) {
            EXPECT_EQ(opened, reading == Reading::record) << c.file;
            ExpectSameFacts(light, full, c.file);
        }
        // This must agree with the full open for every case, whatever ReadFacts answered.
        EXPECT_EQ(CReindexScan::OpenQuietly(path, &scanned), opened) << c.file;
        ExpectSameFacts(scanned, full, c.file);
        if (c.check)
            c.check(path, full);
    }
}

// Pipes named like records: the scan passes them over and ends, and the
// file layer refuses them at once rather than wait for a writer. Were an
// open to wait, a writer let in after a bound frees it and the test fails
// instead of hanging.
TEST(ReindexReader, PassesOverPipesNamedLikeRecordsAndEnds)
{
    const QString root = vmtest::MakeTempFolder(QStringLiteral("pipes"));
    const QString record = root + QStringLiteral("/kept.tarvik_eeg");
    ASSERT_TRUE(recordfixture::SaveRecord(record));
    // Both record extensions are covered, and a pipe in a subfolder the scan has to walk into.
    const QStringList pipes{root + QStringLiteral("/pipe.tarvik_eeg"), root + QStringLiteral("/pipe.eeg"),
                            root + QStringLiteral("/sub/pipe.tarvik_eeg")};
    QDir().mkpath(root + QStringLiteral("/sub"));
    for (const QString& pipe : pipes)
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    std::atomic<bool> over{false};
    std::atomic<bool> freed{false};
    // From here until the join only EXPECT may be used. An ASSERT that fails would return with the
    // thread still joinable, and its destructor would then end the whole process.
    std::thread guard([&] {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!over) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (std::chrono::steady_clock::now() < bound)
                continue;
            for (const QString& pipe : pipes) {
                // With O_NONBLOCK, opening a pipe for writing succeeds only if a reader has it
                // open or is waiting in its own open. Success after the 30 seconds therefore means
                // that somebody was stuck, and this writer frees them.
                const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    freed = true;
                    ::close(fd);
                }
            }
        }
    });

    std::mutex m;
    std::condition_variable ended;
    bool done = false;
    QStringList found;
    CReindexScan::Callbacks callbacks;
    callbacks.record = [&](const CFileListItem& facts) { found << facts.m_strPath; };
    callbacks.done = [&](int, bool) {
        // The flag is set under the mutex, so the waiting test cannot miss it between checking and
        // going to sleep. The predicate also covers a scan that ends before the wait begins.
        std::lock_guard lock(m);
        done = true;
        ended.notify_all();
    };
    {
        // The scan is declared before the lock, so the mutex is released before the scan is
        // destroyed. The mutex, the condition and the list it reports to are all declared outside
        // the block and outlive it.
        CReindexScan scan;
        scan.Start(root, &CReindexScan::OpenQuietly, callbacks);
        std::unique_lock lock(m);
        ended.wait(lock, [&] { return done; });
    }
    // Each open asked for directly fails at once too.
    for (const QString& pipe : pipes) {
        CFileListItem facts;
        // Either of the other two answers will do here. What counts is that a pipe is not taken
        // for a record.
        EXPECT_NE(CReindexScan::ReadFacts(pipe, &facts), Reading::record);
        EXPECT_FALSE(CReindexScan::OpenQuietly(pipe, &facts));
        // Reading and creating are both tried: a create must refuse the pipe as well, and report
        // the same ENODEV.
        for (const UINT mode : {UINT(CFile::modeRead | CFile::shareDenyNone),
                                UINT(CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyWrite)}) {
            CFile file;
            CFileException error;
            EXPECT_FALSE(file.Open(pipe, mode, &error)) << pipe.toStdString();
            EXPECT_EQ(error.m_lOsError, ENODEV);
        }
    }
    // Must come before the join, as the guard loops until it sees this.
    over = true;
    guard.join();
    EXPECT_FALSE(freed) << "an open waited for a writer to the pipe";
    // The one real record is reported and none of the pipes, so the scan went past them and did
    // not stop at the first.
    EXPECT_EQ(found, QStringList{record});
}
