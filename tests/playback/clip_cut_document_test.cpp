// The cut through the record: a segment whose beginning was deleted is
// saved as its cut stream and its frames keep their dates after reopening;
// a segment whose writer was killed is repaired into "_recovery", also in
// a record killed while it recorded video (early in a file or after its
// cameras went on into their next files) and rebuilt at the next start,
// and in a record saved with such a segment cut short, when it is opened;
// a file damaged since, without a picture, is left out and the user told.

#include "core/messages/CScriptedPrompts.h"
#include "model/ARange.h"
#include "playback/MediaClipCutter.h"
#include "storage/CVmDoc.h"
#include "storage/JournalFormat.h"
#include "storage/JournalRecovery.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/media/SplitSound.h"
#include "tests/storage/DocumentTestSupport.h"
#include "tests/storage/StorageTestSupport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <map>
#include <optional>
#include <random>

using namespace mediatest;
using namespace storagetest;
using namespace documenttest;

namespace {

const COleDateTime kRecordStart(2024, 3, 5, 10, 0, 0);

CVideoSegment* AddSegment(CVmDoc& doc, const QString& path, const std::vector<LONGLONG>& times,
                          LONGLONG length)
{
    auto* segment = new CVideoSegment;
    segment->m_begin = kRecordStart;
    segment->m_end = kRecordStart + COleDateTimeSpan(double(length) / 1e7 / 86400.0);
    segment->m_avi = path;
    segment->m_ref_length = length;
    segment->m_recorded_length = length;
    segment->m_frame_times = times;
    segment->SmoothFrameTimes();
    doc.m_Videos.Add(segment);
    return segment;
}

// Picture number by the date it shows at: the segment's begin plus its
// stream time less the start offset, in ms from kRecordStart.
std::map<qint64, qint64> PicturesByDate(const CVideoSegment& segment)
{
    MediaReader reader;
    EXPECT_EQ(reader.Open(segment.m_avi, segment.m_stream_offset, segment.m_stream_size), MediaStatus::ok);
    const qint64 beginMs = qint64((segment.m_begin - kRecordStart).GetTotalSeconds() * 1000.0 + 0.5);
    std::map<qint64, qint64> pictures;
    for (const MediaSample& frame : OfKind(ReadRange(reader), MediaKind::video))
        pictures[beginMs + Ms(frame.time - segment.m_ref_start)] = NumberOf(frame);
    return pictures;
}

struct Tick
{
    qint64 ms;      // from the record's start
    QString shown;  // the picture's number, "?" for one without, "-" for none
};

// The ticks of \a camera's video of \a record played in steps at twice the
// speed, pictures at the times they were taken.
std::vector<Tick> PlayedTicks(const QString& record, int camera = 0)
{
    QProcess play;
    play.start(QStringLiteral(VMTOOL_PATH),
               {QStringLiteral("video"), QStringLiteral("play"), record, QStringLiteral("--camera"),
                QString::number(camera), QStringLiteral("--step"), QStringLiteral("--filter"), QStringLiteral("0"),
                QStringLiteral("--speed"), QStringLiteral("2")});
    EXPECT_TRUE(play.waitForFinished(120000));
    EXPECT_EQ(play.exitCode(), 0) << play.readAllStandardError().toStdString();
    std::vector<Tick> ticks;
    for (const QString& line : QString::fromUtf8(play.readAllStandardOutput()).split(u'\n')) {
        const QStringList f = line.split(u' ');
        if (f.size() == 3 && f[0] == QLatin1String("tick"))
            ticks.push_back({f[1].toLongLong(), f[2]});
    }
    return ticks;
}

// Where the samples of the file at \a path end, read whole.
LONGLONG SamplesEnd(const QString& path)
{
    MediaReader reader;
    EXPECT_EQ(reader.Open(path), MediaStatus::ok);
    Deliver(reader, false);
    LONGLONG end = 0;
    for (const MediaSample& sample : ReadRange(reader))
        end = std::max(end, sample.time + sample.duration);
    return end;
}

// Writes into \a folder fail as on a full disk, and files new to
// \a closed cannot be made there, while it lives.
class DiskFaults
{
public:
    DiskFaults(const QString& full, const QString& closed = {})
    {
        CFile::SetFaultHook([=](CFile::Fault fault, const QString& path) {
            if (fault == CFile::Fault::Write && !full.isEmpty() && path.startsWith(full + u'/'))
                return ENOSPC;
            if (fault == CFile::Fault::Open && !closed.isEmpty() && path.startsWith(closed + u'/')
                && !QFileInfo::exists(path))
                return EACCES;
            return 0;
        });
    }
    ~DiskFaults() { CFile::SetFaultHook({}); }
    DiskFaults(const DiskFaults&) = delete;
    DiskFaults& operator=(const DiskFaults&) = delete;
};

// What a killed writer leaves of \a plan at \a path; false when it could
// not be made.
bool MakeKilled(const QString& path, const TestMediaPlan& plan)
{
    TestMediaMaker maker;
    const MediaStatus status = maker.MakeUnfinished(path, plan);
    EXPECT_EQ(status, MediaStatus::ok) << qPrintable(maker.GetErrorText());
    return status == MediaStatus::ok;
}

QByteArray RandomBytes(qsizetype size, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, '\0');
    for (char& byte : bytes)
        byte = char(random() & 0xFF);
    return bytes;
}

// The journal that a record of \a app with a segment on \a video left
// behind, its last image taken while the camera recorded: the segment's
// end \a length after its begin (0: none yet).
QString JournalLeftBehind(const FakeApp& app, const QString& folder, const QString& video, LONGLONG length)
{
    CVmDoc doc;
    FillRecorded(doc, folder);
    AddSegment(doc, video, length > 0 ? std::vector<LONGLONG>{0, length / 2, length} : std::vector<LONGLONG>{},
               length);
    doc.AutoSave(journal::kRecoveryPoint, QStringLiteral("videorec_start"));
    const QString copy = video + QStringLiteral(".autosave_data");
    app.WaitUntilDurable();
    EXPECT_TRUE(QFile::copy(doc.GetJournalPath(), copy));
    return copy;
}

// The consistency check of \a doc, no copy written in the folder \a full
// when one is given, which the user is told.
void Check(CVmDoc& doc, const QString& full = {})
{
    std::optional<DiskFaults> faults;
    CScriptedPrompts prompts(vmtest::FailTest);
    if (!full.isEmpty()) {
        faults.emplace(full);
        prompts.ExpectMessageBox(QStringLiteral("No space left on device"), IDOK);
    }
    doc.CheckAndRepair();
    EXPECT_TRUE(prompts.AllAnswered());
}

class ClipCutDocument : public testing::Test
{
protected:
    FakeApp app;
    MediaClipCutter cutter;
    QString folder = vmtest::MakeTempFolder();

    void SetUp() override { app.clipCutter = &cutter; }
    void KillBothCamerasAndPlay(int splitSeconds);
};

} // namespace

TEST_F(ClipCutDocument, ASavedRecordHoldsTheCutStreamAndItsFramesKeepTheirDates)
{
    TestMediaPlan plan;
    plan.seconds = 20;
    plan.soundRate = 8000;
    const QString media = Make(plan, QStringLiteral("cam.wmv"));
    const std::map<qint64, qint64> whole = [&] {
        CVideoSegment segment;
        segment.m_avi = media;
        segment.m_begin = kRecordStart;
        return PicturesByDate(segment);
    }();

    CVmDoc doc;
    FillRecorded(doc, folder);
    AddSegment(doc, media, TestMediaMaker::PlanFrameTimes(plan), 20 * kSecond);
    // The video before 10 s is deleted: the cut starts at the key frame of 8 s.
    ARange keep;
    keep.AddRange(kRecordStart + COleDateTimeSpan(10.0 / 86400.0), kRecordStart + COleDateTimeSpan(20.0 / 86400.0));
    doc.DeleteVideo(keep);
    ASSERT_EQ(doc.m_Videos.GetSize(), 1);
    ASSERT_NEAR(double(doc.m_Videos[0]->m_ref_start), double(10 * kSecond), double(kMediaUnitsPerMs));
    const QString path = folder + QStringLiteral("/rec.tarvik_eeg");
    ASSERT_TRUE(doc.OnSaveDocument4(path));

    CVmDoc reopened;
    ASSERT_TRUE(reopened.OpenContainer(path));
    ASSERT_EQ(reopened.m_Videos.GetSize(), 1);
    const CVideoSegment& segment = *reopened.m_Videos[0];
    EXPECT_EQ(segment.m_avi, path);
    EXPECT_NE(segment.m_stream_offset, 0u);
    EXPECT_NEAR(double(segment.m_ref_start), double(2 * kSecond), double(kMediaUnitsPerMs));
    const std::map<qint64, qint64> cut = PicturesByDate(segment);
    ASSERT_FALSE(cut.empty());
    EXPECT_EQ(cut.begin()->second, 8 * 25); // the stream starts at its key frame
    for (const auto& [ms, number] : cut) {
        const auto was = whole.find(ms);
        ASSERT_NE(was, whole.end()) << ms;
        EXPECT_EQ(was->second, number) << ms;
    }
    EXPECT_FALSE(QFile::exists(app.GetRecCachePath() + QStringLiteral("/clip_tmp.wmv")));
}

// Sound from the first picture on, and a camera's sound that comes 24 ms
// after it: either way the file its killed writer left states no length.
// The segment may come without an end, or with the end and length a
// journal entry took while it recorded, and no frame times.
TEST_F(ClipCutDocument, AKilledWritersSegmentIsRepairedIntoARecoveryFile)
{
    struct Case
    {
        int soundDelayMs;
        qint64 storedMs; // 0: no end
    };
    for (const Case& c : {Case{0, 0}, Case{24, 0}, Case{24, 2000}}) {
        SCOPED_TRACE(testing::Message() << c.soundDelayMs << " ms late, stored " << c.storedMs << " ms");
        TestMediaPlan plan;
        plan.seconds = 6;
        plan.soundRate = 8000;
        plan.soundDelayMs = c.soundDelayMs;
        const QString media = folder + QStringLiteral("/killed%1-%2.wmv").arg(c.soundDelayMs).arg(c.storedMs);
        TestMediaMaker maker;
        ASSERT_EQ(maker.MakeUnfinished(media, plan), MediaStatus::ok);

        CVmDoc doc;
        FillRecorded(doc, folder);
        CVideoSegment* segment = AddSegment(doc, media, TestMediaMaker::PlanFrameTimes(plan),
                                            c.storedMs * kMediaUnitsPerMs);
        if (c.storedMs == 0) {
            segment->m_end = segment->m_begin;
        } else {
            segment->m_frame_times.clear();
            segment->m_smoothed_times.clear();
        }
        doc.CheckAndRepair();
        ASSERT_EQ(doc.m_Videos.GetSize(), 1);
        const CVideoSegment& repaired = *doc.m_Videos[0];
        EXPECT_EQ(repaired.m_avi.toStdString(), (media + QStringLiteral("_recovery")).toStdString());
        EXPECT_GT((repaired.m_end - repaired.m_begin).GetTotalSeconds(), 5.0);
        // Every frame written a second before the end is there, at its time.
        const std::vector<LONGLONG> times = TestMediaMaker::PlanFrameTimes(plan);
        const std::map<qint64, qint64> pictures = PicturesByDate(repaired);
        EXPECT_GE(pictures.size(), 5u * 25u);
        EXPECT_EQ(repaired.m_frame_times.size(), pictures.size());
        for (const auto& [ms, number] : pictures)
            EXPECT_EQ(ms, Ms(times[size_t(number)])) << number;
    }
}

// Killed writers' files whose header states 0 for both durations, a length
// some 29,000 years long, or 24 ms of 6 s: the rebuilt record's segment spans
// the samples its file holds, from a repaired copy, and once saved its
// video plays to the last picture and ends.
TEST_F(ClipCutDocument, AKilledFilesSegmentSpansItsSamplesWhateverItsHeaderStates)
{
    TestMediaPlan plan;
    plan.seconds = 6;
    plan.soundRate = 8000;
    plan.soundDelayMs = 24;
    const char* const names[] = {"0 and 0", "2^64-1", "24 ms"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(names[k]);
        const QString media = folder + QStringLiteral("/killed%1.wmv").arg(k);
        TestMediaMaker maker;
        ASSERT_EQ(maker.MakeUnfinished(media, plan), MediaStatus::ok);
        const AsfDurations states[] = {{0, 0}, {~quint64(0), ~quint64(0)}, StatingLength(media, 24 * kMs)};
        StateAsfDurations(media, states[k]);
        const LONGLONG samples = SamplesEnd(media);
        ASSERT_GT(samples, 5 * kSecond);

        // As the journal has it: no end and no frame times.
        CVmDoc doc;
        FillRecorded(doc, folder);
        CVideoSegment* segment = AddSegment(doc, media, {}, 0);
        segment->m_end = segment->m_begin;
        doc.CheckAndRepair();
        ASSERT_EQ(doc.m_Videos.GetSize(), 1);
        const CVideoSegment& rebuilt = *doc.m_Videos[0];
        EXPECT_EQ(rebuilt.m_avi.toStdString(), (media + QStringLiteral("_recovery")).toStdString());
        ASSERT_NEAR((rebuilt.m_end - rebuilt.m_begin).GetTotalSeconds(), double(samples) / kSecond, 0.001);
        EXPECT_GE(rebuilt.m_frame_times.size(), 5u * 25u);

        const QString saved = folder + QStringLiteral("/rebuilt%1.tarvik_eeg").arg(k);
        ASSERT_TRUE(doc.OnSaveDocument4(saved));
        const std::vector<Tick> ticks = PlayedTicks(saved);
        ASSERT_FALSE(ticks.empty());
        const auto shown = std::find_if(ticks.rbegin(), ticks.rend(),
                                        [](const Tick& tick) { return tick.shown != QLatin1String("-"); });
        ASSERT_NE(shown, ticks.rend());
        EXPECT_GE(shown->ms, Ms(samples) - 80);
        EXPECT_LE(ticks.back().ms, Ms(samples) + 80);
    }
}

// A record killed while its camera recorded, whose video file was damaged
// before the next start: the rebuild from its journal tells the user of a
// file that holds no picture, once, in the box for an unreadable video, and
// leaves it out, so that no save stores it; whether the journal's last
// image held the segment's first 67 ms (as one taken while the camera
// recorded does) or no end at all. A killed writer's own file, also one of
// a few pictures, is kept and repaired.
TEST_F(ClipCutDocument, ARebuiltRecordLeavesOutAVideoFileWithoutAPictureAndSaysSo)
{
    TestMediaPlan plan;
    plan.seconds = 2;
    plan.soundRate = 8000;
    const QString made = folder + QStringLiteral("/killed.wmv");
    ASSERT_TRUE(MakeKilled(made, plan));
    const QByteArray killed = vmtest::ReadFile(made);
    const AsfHeader header = HeaderOf(made);
    const qsizetype dataStart = qsizetype(header.dataStart);
    ASSERT_GT(dataStart, 0);
    ASSERT_GT(header.packetSize, 0u);
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool kept;
    };
    const Case cases[] = {
        {"random 600 bytes", RandomBytes(600, 1), false},
        {"random 5000 bytes", RandomBytes(5000, 2), false},
        {"random 70000 bytes", RandomBytes(70000, 3), false},
        {"random bytes as many as the killed file's", RandomBytes(killed.size(), 4), false},
        {"zeros", QByteArray(killed.size(), '\0'), false},
        {"a killed writer's header, then garbage",
         killed.left(dataStart) + RandomBytes(killed.size() - dataStart, 5), false},
        {"a killed writer's file", killed, true},
        // Killed as its first two packets reached the disk: four pictures.
        {"a killed writer's first packets", killed.left(dataStart + 2 * qsizetype(header.packetSize)), true},
    };
    const LONGLONG firstPictures = 67 * kMediaUnitsPerMs;
    int files = 0;
    for (const Case& c : cases) {
        for (const LONGLONG length : {firstPictures, LONGLONG(0)}) {
            SCOPED_TRACE(testing::Message() << c.name << (length > 0 ? ", 67 ms stored" : ", no end stored"));
            const QString video = app.GetRecCachePath()
                                  + QStringLiteral("/24-03-05__10-00-%1_(0).wmv").arg(files++, 2, 10, QLatin1Char('0'));
            vmtest::WriteFile(video, c.bytes);
            const QString journal = JournalLeftBehind(app, folder, video, length);

            const QString saved = folder + QStringLiteral("/rebuilt%1.tarvik_eeg").arg(files);
            {
                CScriptedPrompts prompts(vmtest::FailTest);
                if (!c.kept)
                    prompts.ExpectMessageBox(QStringLiteral("The video %1 cannot be read and was left out").arg(video),
                                             IDOK);
                CVmDoc doc;
                ASSERT_EQ(RecoverAutoSave(doc, journal), JournalRecovery::restored);
                EXPECT_TRUE(prompts.AllAnswered());
                EXPECT_EQ(prompts.History().size(), c.kept ? 0u : 1u);
                EXPECT_EQ(doc.m_Videos.GetSize(), c.kept ? 1 : 0);
                if (c.kept && doc.m_Videos.GetSize() == 1) {
                    EXPECT_EQ(doc.m_Videos[0]->m_avi, video + QStringLiteral("_recovery"));
                    EXPECT_GT(doc.m_Videos[0]->m_ref_length, length);
                }
                ASSERT_TRUE(doc.OnSaveDocument4(saved));
            }
            CScriptedPrompts quiet(vmtest::FailTest);
            CVmDoc reopened;
            ASSERT_TRUE(reopened.OnOpenDocument(saved));
            EXPECT_EQ(reopened.m_Videos.GetSize(), c.kept ? 1 : 0) << "no save stores a video without a picture";
        }
    }
}

// As on a record cache that a killed recording filled: the rebuild cannot
// write the repaired copy beside the killed writer's file. The segment stays
// on the file as recorded, spanning its samples, and the user hears which
// and why; the record saved elsewhere as a save without a cutter stores it
// keeps it, and its video plays to the end although the stored header
// states 0 for both durations. Opened where
// its own folder takes no new file, it is repaired in the record cache;
// opened with room beside it, it is repaired there. Either open marks the
// record changed.
TEST_F(ClipCutDocument, AKilledSegmentWhoseCopyCannotBeWrittenStaysAndIsRepairedLater)
{
    const QString cache = app.GetRecCachePath();
    TestMediaPlan plan;
    plan.seconds = 6;
    plan.soundRate = 8000;
    const QString killed = cache + QStringLiteral("/23-03-05__10-00-00_(0).wmv");
    TestMediaMaker maker;
    ASSERT_EQ(maker.MakeUnfinished(killed, plan), MediaStatus::ok);
    // Stored so, the segment's header gives 0 for both durations.
    StateAsfDurations(killed, {0, 0});
    const LONGLONG samples = SamplesEnd(killed);
    const std::vector<LONGLONG> times = TestMediaMaker::PlanFrameTimes(plan);

    const QString saved = folder + QStringLiteral("/rebuilt.tarvik_eeg");
    size_t frames = 0;
    {
        CVmDoc doc;
        FillRecorded(doc, folder);
        CVideoSegment* segment = AddSegment(doc, killed, {}, 0);
        segment->m_end = segment->m_begin;
        {
            const DiskFaults full(cache);
            CScriptedPrompts prompts(vmtest::FailTest);
            prompts.ExpectMessageBox(QStringLiteral("No space left on device"), IDOK);
            doc.CheckAndRepair();
            EXPECT_TRUE(prompts.AllAnswered());
            ASSERT_FALSE(prompts.History().empty());
            EXPECT_TRUE(prompts.History().back().text.contains(killed)) << qPrintable(prompts.History().back().text);
        }
        ASSERT_EQ(doc.m_Videos.GetSize(), 1);
        EXPECT_EQ(segment->m_avi, killed);
        EXPECT_NEAR((segment->m_end - segment->m_begin).GetTotalSeconds(), double(samples) / kSecond, 0.001);
        frames = segment->m_frame_times.size();
        ASSERT_GE(frames, 5u * 25u);
        for (size_t i = 0; i < frames; ++i)
            ASSERT_EQ(segment->m_frame_times[i], times[i]) << i;
        app.clipCutter = nullptr;
        ASSERT_TRUE(doc.OnSaveDocument4(saved));
        app.clipCutter = &cutter;
    }
    qint64 lastShown = -1;
    for (const Tick& tick : PlayedTicks(saved))
        lastShown = tick.shown != QLatin1String("-") ? tick.ms : lastShown;
    EXPECT_GE(lastShown, Ms(samples) - 80);

    const auto openRepaired = [&](const QString& copy) {
        CVmDoc reopened;
        ASSERT_TRUE(reopened.OnOpenDocument(saved));
        EXPECT_TRUE(reopened.IsModified());
        ASSERT_EQ(reopened.m_Videos.GetSize(), 1);
        const CVideoSegment& repaired = *reopened.m_Videos[0];
        EXPECT_EQ(repaired.m_avi.toStdString(), copy.toStdString());
        EXPECT_NEAR((repaired.m_end - repaired.m_begin).GetTotalSeconds(), double(samples) / kSecond, 0.001);
        const std::map<qint64, qint64> pictures = PicturesByDate(repaired);
        EXPECT_EQ(pictures.size(), frames);
        for (const auto& [ms, number] : pictures)
            EXPECT_EQ(ms, Ms(times[size_t(number)])) << number;
    };
    {
        SCOPED_TRACE("its folder takes no new file");
        const DiskFaults closed({}, folder);
        const QByteArray key = QCryptographicHash::hash(saved.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
        openRepaired(cache + QStringLiteral("/rebuilt-") + QString::fromLatin1(key) + QStringLiteral(".wmv_recovery_0"));
    }
    {
        SCOPED_TRACE("with room");
        openRepaired(saved + QStringLiteral("_recovery_0"));
    }
}

// A record rebuilt by a build that took the first few ms of an unfinished
// file for its length, and saved so, as a save without a cutter stores it:
// both cameras' segments, stored in the container, end 24 ms after their
// first picture although their streams and frame tables go on for 6 s. Opened, each is repaired into a copy of its
// own and every picture plays at its time, and the record is changed; a
// segment that really ends before its table does (its file finished) stays
// as stored. Opened again before the repair was kept, the copies are taken
// up, not made again; once saved, the record opens unchanged.
TEST_F(ClipCutDocument, ASavedSegmentCutShortByAnEarlierRebuildIsRepairedWhenOpened)
{
    TestMediaPlan plan;
    plan.seconds = 6;
    plan.soundRate = 8000;
    plan.soundDelayMs = 24;
    TestMediaMaker maker;
    const QString killed = folder + QStringLiteral("/killed.wmv");
    ASSERT_EQ(maker.MakeUnfinished(killed, plan), MediaStatus::ok);
    const QString finished = Make(plan, QStringLiteral("finished.wmv"));
    const std::vector<LONGLONG> times = TestMediaMaker::PlanFrameTimes(plan);
    const LONGLONG shortLength = 24 * kMediaUnitsPerMs;

    const QString path = folder + QStringLiteral("/saved.tarvik_eeg");
    {
        CVmDoc doc;
        FillRecorded(doc, folder);
        for (int camera = 0; camera < 2; ++camera)
            AddSegment(doc, killed, times, shortLength)->m_camera_number = camera;
        AddSegment(doc, finished, times, 2 * kSecond)->m_camera_number = 1;
        app.clipCutter = nullptr;
        ASSERT_TRUE(doc.OnSaveDocument4(path));
        app.clipCutter = &cutter;
    }

    const auto copies = [&] {
        std::vector<std::pair<QDateTime, qint64>> made;
        for (int i = 0; i < 2; ++i) {
            const QFileInfo copy(path + QStringLiteral("_recovery_%1").arg(i));
            made.emplace_back(copy.fileTime(QFileDevice::FileModificationTime), copy.exists() ? copy.size() : -1);
        }
        return made;
    };
    const auto checkOpened = [&](const CVmDoc& reopened) {
        ASSERT_EQ(reopened.m_Videos.GetSize(), 3);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const CVideoSegment& segment = *reopened.m_Videos[i];
            EXPECT_EQ(segment.m_camera_number, i);
            EXPECT_GT((segment.m_end - segment.m_begin).GetTotalSeconds(), 5.0);
            const std::map<qint64, qint64> pictures = PicturesByDate(segment);
            EXPECT_GE(pictures.size(), 5u * 25u);
            for (const auto& [ms, number] : pictures)
                EXPECT_EQ(ms, Ms(times[size_t(number)])) << number;
        }
        const CVideoSegment& kept = *reopened.m_Videos[2];
        EXPECT_EQ(kept.m_ref_length, 2 * kSecond);
        EXPECT_NEAR((kept.m_end - kept.m_begin).GetTotalSeconds(), 2.0, 1e-6);
    };
    std::vector<std::pair<QDateTime, qint64>> made;
    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE(open == 0 ? "repaired" : "opened again");
        CVmDoc reopened;
        ASSERT_TRUE(reopened.OnOpenDocument(path));
        EXPECT_TRUE(reopened.IsModified());
        checkOpened(reopened);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(reopened.m_Videos[i]->m_avi.toStdString(), (path + QStringLiteral("_recovery_%1").arg(i)).toStdString());
        EXPECT_EQ(reopened.m_Videos[2]->m_avi, path);
        if (open == 0) {
            made = copies();
            continue;
        }
        EXPECT_EQ(copies(), made) << "no copy is made again";
        ASSERT_TRUE(reopened.OnSaveDocument(path));
    }
    CVmDoc kept;
    ASSERT_TRUE(kept.OnOpenDocument(path));
    EXPECT_FALSE(kept.IsModified());
    checkOpened(kept);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kept.m_Videos[i]->m_avi, path);
    EXPECT_EQ(copies(), made);
}

// A killed writer's file whose pictures go on 3 s past the EEG's end: its
// segment ends at the EEG's end, repaired into the record cache at the
// rebuild or kept on its file for want of room there, and again once the
// record is saved and opened.
TEST_F(ClipCutDocument, AKilledSegmentEndsAtTheEegsEndWhereverItIsRepaired)
{
    const QString cache = app.GetRecCachePath();
    TestMediaPlan plan;
    plan.seconds = 6;
    plan.soundRate = 8000;
    plan.soundDelayMs = 24;
    for (const bool room : {true, false}) {
        SCOPED_TRACE(room ? "room" : "no room");
        const QString killed = cache + QStringLiteral("/23-03-05__10-00-0%1_(0).wmv").arg(int(room));
        ASSERT_TRUE(MakeKilled(killed, plan));
        const QString saved = folder + QStringLiteral("/eeg%1.tarvik_eeg").arg(int(room));
        const COleDateTime eegEnd = kRecordStart + COleDateTimeSpan(0, 0, 0, 3);
        const auto endsWithTheEeg = [&](const CVmDoc& doc) {
            ASSERT_EQ(doc.m_Videos.GetSize(), 1);
            EXPECT_NEAR((doc.m_Videos[0]->m_end - eegEnd).GetTotalSeconds(), 0.0, 0.0005);
        };
        {
            CVmDoc doc;
            doc.m_Chunks.Add(NewChunk(WriteChunkFile(folder + QStringLiteral("/eeg%1.chunk").arg(int(room)), 64, 300, 3),
                                      64, 300, 3, kRecordStart));
            AddSegment(doc, killed, {}, 0)->m_end = kRecordStart;
            Check(doc, room ? QString() : cache);
            EXPECT_EQ(doc.m_Videos[0]->m_avi.endsWith(QStringLiteral("_recovery")), room);
            endsWithTheEeg(doc);
            ASSERT_TRUE(doc.OnSaveDocument4(saved));
            endsWithTheEeg(doc);
        }
        CVmDoc reopened;
        ASSERT_TRUE(reopened.OnOpenDocument(saved));
        endsWithTheEeg(reopened);
    }
}

// A killed writer's segment kept on its file while the record cache is full;
// the user deletes its video from 2 s to 4 s, and the record is saved while
// the cache is still full: the save needs no room there and stores each
// part as a finished stream of its own, which the build before reads too.
// Opened with room, each part keeps its span and shows the pictures taken
// then, and the deleted part plays none. A record that the build before
// saved so (each part's whole unfinished stream with its trim) keeps the
// parts too when the open repairs them.
TEST_F(ClipCutDocument, VideoDeletedFromAKilledSegmentStaysDeletedThroughASaveOnAFullCache)
{
    const QString cache = app.GetRecCachePath();
    TestMediaPlan plan;
    plan.seconds = 6;
    plan.soundRate = 8000;
    const QString killed = cache + QStringLiteral("/23-03-05__10-00-00_(0).wmv");
    ASSERT_TRUE(MakeKilled(killed, plan));
    const std::vector<LONGLONG> times = TestMediaMaker::PlanFrameTimes(plan);
    const double samples = double(SamplesEnd(killed)) / kSecond;
    const auto at = [](double seconds) { return kRecordStart + COleDateTimeSpan(seconds / 86400.0); };
    const std::pair<double, double> spans[] = {{0, 2}, {4, samples}};
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "saved as the build before saved it" : "saved on a full cache");
        const QString saved = folder + QStringLiteral("/deleted%1.tarvik_eeg").arg(int(before));
        {
            CVmDoc doc;
            FillRecorded(doc, folder);
            AddSegment(doc, killed, {}, 0)->m_end = kRecordStart;
            Check(doc, cache);
            ASSERT_EQ(doc.m_Videos.GetSize(), 1);
            ASSERT_EQ(doc.m_Videos[0]->m_avi, killed);
            ARange keep;
            keep.AddRange(at(0), at(2));
            keep.AddRange(at(4), at(60));
            doc.DeleteVideo(keep);
            ASSERT_EQ(doc.m_Videos.GetSize(), 2);
            if (before)
                app.clipCutter = nullptr;
            const DiskFaults full(cache);
            ASSERT_TRUE(doc.OnSaveDocument4(saved));
            app.clipCutter = &cutter;
        }
        CVmDoc reopened;
        ASSERT_TRUE(reopened.OnOpenDocument(saved));
        EXPECT_EQ(reopened.IsModified(), before) << "only a stored unfinished stream is repaired";
        ASSERT_EQ(reopened.m_Videos.GetSize(), 2);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const CVideoSegment& part = *reopened.m_Videos[i];
            const double begin = (part.m_begin - kRecordStart).GetTotalSeconds();
            const double end = (part.m_end - kRecordStart).GetTotalSeconds();
            EXPECT_NEAR(begin, spans[i].first, 0.001);
            EXPECT_NEAR(end, spans[i].second, 0.001);
            if (!before) {
                MediaFileInput stored;
                ASSERT_EQ(stored.Open(part.m_avi, part.m_stream_offset, part.m_stream_size), 0);
                EXPECT_TRUE(cutter.IsFinished(stored));
            }
            // A part's stream starts at its key frame; the pictures inside
            // its span are those taken then.
            int shown = 0;
            for (const auto& [ms, number] : PicturesByDate(part)) {
                if (ms < qint64(begin * 1000 + 0.5) || ms > qint64(end * 1000 + 0.5))
                    continue;
                EXPECT_EQ(ms, Ms(times[size_t(number)])) << number;
                ++shown;
            }
            EXPECT_GE(shown, int((end - begin) * 25) - 1);
        }
        if (before)
            continue;
        int pictures = 0;
        for (const Tick& tick : PlayedTicks(saved)) {
            const bool deleted = tick.ms > 2080 && tick.ms < 3920;
            const bool kept = (tick.ms > 80 && tick.ms < 1920) || (tick.ms > 4080 && tick.ms < samples * 1000 - 80);
            if (deleted) {
                EXPECT_EQ(tick.shown, QStringLiteral("-")) << tick.ms;
            }
            if (kept) {
                EXPECT_NE(tick.shown, QStringLiteral("-")) << tick.ms;
                ++pictures;
            }
        }
        EXPECT_GT(pictures, 0);
    }
}

// A killed writer's file, its sound starting 40 ms before its first
// picture, whose header states a damaged preroll where 3,100 ms was written:
// 1, 0 or a large value move its times to about 3.1 s, 100,000 to some 50
// days, 5,000 below 0. The rebuilt segment spans the samples from where
// they start, repaired or, for want of room, kept on its file, and every
// picture shows at the time it was taken, also once the record is saved.
TEST_F(ClipCutDocument, AKilledFilesSpanStartsWhereItsPacketsStartWhateverItsPrerollStates)
{
    const QString cache = app.GetRecCachePath();
    TestMediaPlan plan;
    plan.seconds = 6;
    plan.soundRate = 8000;
    plan.gaps = {{0, 40}};
    const std::vector<LONGLONG> times = TestMediaMaker::PlanFrameTimes(plan);
    const auto checkPictures = [&](const CVideoSegment& segment) {
        const std::map<qint64, qint64> pictures = PicturesByDate(segment);
        // Decoded from stream time 0 on: a file kept with times below 0
        // shows fewer.
        EXPECT_GE(pictures.size(), segment.m_ref_start < 0 ? 4u * 25u : 5u * 25u);
        for (const auto& [ms, number] : pictures)
            EXPECT_EQ(ms, Ms(times[size_t(number)])) << number;
    };
    int made = 0;
    for (const quint64 preroll : {quint64(1), quint64(0), quint64(1) << 63, quint64(100000), quint64(5000)}) {
        for (const bool room : {true, false}) {
            SCOPED_TRACE(testing::Message() << "preroll " << preroll << (room ? ", room" : ", no room"));
            const QString killed = cache + QStringLiteral("/23-03-05__10-00-0%1_(0).wmv").arg(made++);
            ASSERT_TRUE(MakeKilled(killed, plan));
            StateAsfPreroll(killed, preroll);
            const LONGLONG samples = SamplesEnd(killed);
            MediaReader reader;
            ASSERT_EQ(reader.Open(killed), MediaStatus::ok);
            const double length = double(samples - reader.GetPacketStart()) / kSecond;
            ASSERT_NEAR(length, 5.92, 0.05);

            const QString saved = folder + QStringLiteral("/preroll%1.tarvik_eeg").arg(made);
            {
                CVmDoc doc;
                FillRecorded(doc, folder);
                CVideoSegment* segment = AddSegment(doc, killed, {}, 0);
                segment->m_end = segment->m_begin;
                Check(doc, room ? QString() : cache);
                ASSERT_EQ(doc.m_Videos.GetSize(), 1);
                EXPECT_EQ(segment->m_avi.endsWith(QStringLiteral("_recovery")), room) << qPrintable(segment->m_avi);
                EXPECT_NEAR((segment->m_end - segment->m_begin).GetTotalSeconds(), length, 0.001);
                checkPictures(*segment);
                ASSERT_TRUE(doc.OnSaveDocument4(saved));
            }
            CVmDoc reopened;
            ASSERT_TRUE(reopened.OnOpenDocument(saved));
            EXPECT_FALSE(reopened.IsModified());
            ASSERT_EQ(reopened.m_Videos.GetSize(), 1);
            EXPECT_NEAR((reopened.m_Videos[0]->m_end - reopened.m_Videos[0]->m_begin).GetTotalSeconds(), length, 0.001);
            checkPictures(*reopened.m_Videos[0]);
        }
    }
}

// A killed writer's file whose sound its copy cannot take whole (packets
// half a millisecond apart): the repair keeps the video rather than drop
// it, short of the samples its writer refused, and tells the user how many.
TEST_F(ClipCutDocument, ARepairShortOfRefusedSamplesKeepsTheVideoAndSaysSo)
{
    TestMediaPlan plan;
    plan.seconds = 3;
    plan.soundRate = 8000;
    const QString media = folder + QStringLiteral("/killed.avi");
    ASSERT_TRUE(SplitSoundIntoAvi(Make(plan), media, 4, false));
    const auto countOf = [](const QString& path, MediaKind kind) {
        MediaReader reader;
        EXPECT_EQ(reader.Open(path), MediaStatus::ok);
        Deliver(reader, false);
        return qint64(OfKind(ReadRange(reader), kind).size());
    };

    CVmDoc doc;
    FillRecorded(doc, folder);
    CVideoSegment* segment = AddSegment(doc, media, TestMediaMaker::PlanFrameTimes(plan), 0);
    segment->m_end = segment->m_begin;
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(media, IDOK);
    doc.CheckAndRepair();
    EXPECT_TRUE(prompts.AllAnswered());
    ASSERT_EQ(doc.m_Videos.GetSize(), 1);
    const CVideoSegment& repaired = *doc.m_Videos[0];
    ASSERT_EQ(repaired.m_avi, media + QStringLiteral("_recovery"));
    EXPECT_GT((repaired.m_end - repaired.m_begin).GetTotalSeconds(), 2.9);
    EXPECT_EQ(countOf(repaired.m_avi, MediaKind::video), countOf(media, MediaKind::video));
    const qint64 lacking = countOf(media, MediaKind::audio) - countOf(repaired.m_avi, MediaKind::audio);
    EXPECT_GT(lacking, 2900);
    ASSERT_FALSE(prompts.History().empty());
    EXPECT_TRUE(prompts.History().back().text.contains(QStringLiteral(" %1 ").arg(lacking)))
        << qPrintable(prompts.History().back().text);
}

// The workstation killed while it records EEG and video: the next start
// rebuilds the record from its journal, the video segment with it, repaired
// from what its writer left, and the picture of every moment up to a second
// before the kill plays at its time.
TEST_F(ClipCutDocument, ARecordKilledWhileRecordingVideoIsRebuiltAndPlaysItsVideo)
{
    const QString cache = vmtest::MakeTempFolder(QStringLiteral("killed"));
    QProcess tool;
    tool.start(QStringLiteral(VMTOOL_PATH),
               {QStringLiteral("record"), QStringLiteral("--driver"), QStringLiteral("demo"),
                QStringLiteral("--seconds"), QStringLiteral("120"), QStringLiteral("--save"),
                cache + QStringLiteral("/never.tarvik_eeg"), QStringLiteral("--cache"), cache,
                QStringLiteral("--registry"), cache + QStringLiteral("/r.reg"), QStringLiteral("--video")});
    ASSERT_TRUE(tool.waitForStarted());
    // "frame N T": picture N pushed, taken T ms after the record's start.
    const QRegularExpression pushed(QStringLiteral("frame (\\d+) (\\d+)\\n"));
    std::map<qint64, qint64> taken; // ms -> number
    QString out;
    QElapsedTimer waited;
    waited.start();
    while ((taken.empty() || taken.rbegin()->first < 5000) && waited.elapsed() < 120000
           && tool.state() == QProcess::Running) {
        tool.waitForReadyRead(1000);
        out += QString::fromUtf8(tool.readAllStandardOutput());
        taken.clear();
        for (const QRegularExpressionMatch& m : pushed.globalMatch(out))
            taken[m.captured(2).toLongLong()] = m.captured(1).toLongLong();
    }
    tool.kill();
    ASSERT_TRUE(tool.waitForFinished(10000));
    ASSERT_EQ(tool.exitStatus(), QProcess::CrashExit);
    ASSERT_FALSE(taken.empty());
    const qint64 killedMs = taken.rbegin()->first;
    ASSERT_GE(killedMs, 5000) << out.toStdString();

    const QStringList journals = FindAutoSaveJournals(cache);
    ASSERT_EQ(journals.size(), 1);
    CVmDoc doc;
    ASSERT_EQ(RecoverAutoSave(doc, journals[0]), JournalRecovery::restored);
    ASSERT_EQ(doc.m_Videos.GetSize(), 1);
    const CVideoSegment& segment = *doc.m_Videos[0];
    EXPECT_TRUE(segment.m_avi.endsWith(QStringLiteral("_recovery"))) << qPrintable(segment.m_avi);
    EXPECT_GE((segment.m_end - doc.m_Chunks[0]->m_timeStart).GetTotalSeconds() * 1000.0, killedMs - 1000.0);

    // Played through the rebuilt record, saved as any other.
    const QString saved = folder + QStringLiteral("/rebuilt.tarvik_eeg");
    ASSERT_TRUE(doc.OnSaveDocument4(saved));
    int checked = 0;
    for (const Tick& tick : PlayedTicks(saved)) {
        const qint64 ms = tick.ms;
        if (ms < taken.begin()->first || ms > killedMs - 1000)
            continue;
        // The last picture taken at or before the tick; one taken within its
        // millisecond may count either way.
        const auto after = taken.upper_bound(ms);
        const auto last = std::prev(after);
        const qint64 shown = tick.shown == QLatin1String("-") ? -1 : tick.shown.toLongLong();
        const bool within = (after != taken.end() && after->first - ms <= 1 && shown == after->second)
                            || (ms - last->first <= 1
                                && shown == (last != taken.begin() ? std::prev(last)->second : -1));
        EXPECT_TRUE(shown == last->second || within)
            << "tick " << ms << " " << qPrintable(tick.shown) << " expected " << last->second;
        ++checked;
    }
    EXPECT_GE(checked, int((killedMs - 1000 - taken.begin()->first) / 80) - 1) << "every tick up to then";
}

// As a user meets it: capture windows record both cameras beside the EEG,
// the first with its own sound, whose first sample comes some ms after its
// first picture, and the process is killed, early in a file or after each
// camera went on into its next file. The rebuilt record keeps every picture
// that reached each file a second before the kill, repairs only the killed
// files, and once saved its player shows a picture at every tick from the
// first segment's start to the last one's end.
void ClipCutDocument::KillBothCamerasAndPlay(int splitSeconds)
{
    const QString cache = vmtest::MakeTempFolder(QStringLiteral("killed"));
    const QString registry = cache + QStringLiteral("/r.reg");
    vmtest::WriteFile(registry, "Windows Registry Editor Version 5.00\r\n\r\n"
                                "[HKEY_CURRENT_USER\\Software\\Tarvik\\Velmora 6\\VideoCapture]\r\n"
                                "\"AudioDeviceName\"=\"Generated Camera\"\r\n");
    QStringList args{QStringLiteral("record"), QStringLiteral("--driver"), QStringLiteral("demo"),
                     QStringLiteral("--seconds"), QStringLiteral("120"), QStringLiteral("--save"),
                     cache + QStringLiteral("/never.tarvik_eeg"), QStringLiteral("--cache"), cache,
                     QStringLiteral("--registry"), registry, QStringLiteral("--camera"),
                     QStringLiteral("Generated Camera"), QStringLiteral("--camera"), QStringLiteral("Flash camera"),
                     QStringLiteral("--progress")};
    if (splitSeconds > 0)
        args << QStringLiteral("--split") << QString::number(splitSeconds);
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_SIMULATE"), QStringLiteral("camera"));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(VMTOOL_PATH), args);
    ASSERT_TRUE(tool.waitForStarted());
    // "video C frames N end T" twice a second, N counted from the start of
    // the current file: when the count came, per camera, and in which file.
    struct Count
    {
        qint64 at;
        int file;
        qint64 frames;
    };
    const QRegularExpression report(QStringLiteral("video ([01]) frames (\\d+) end"));
    std::map<int, std::vector<Count>> counts;
    const auto latest = [&](int camera, qint64 until) {
        Count last{0, 0, 0};
        for (const Count& count : counts[camera])
            last = count.at <= until ? count : last;
        return last;
    };
    // Early in the file, or some way into the file after the first split
    // and well short of the next.
    const int wantedFile = splitSeconds > 0 ? 1 : 0;
    const qint64 wantedFrames = splitSeconds > 0 ? 40 : 150;
    const auto settled = [&](int camera, qint64 now) {
        const Count count = latest(camera, now - 1000);
        return count.file >= wantedFile && count.frames >= wantedFrames;
    };
    QElapsedTimer clock;
    clock.start();
    QByteArray pending;
    while (clock.elapsed() < 120000 && tool.state() == QProcess::Running
           && !(settled(0, clock.elapsed()) && settled(1, clock.elapsed()))) {
        tool.waitForReadyRead(500);
        pending += tool.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QRegularExpressionMatch m = report.match(QString::fromUtf8(pending.left(end)));
            pending.remove(0, end + 1);
            if (!m.hasMatch())
                continue;
            std::vector<Count>& camera = counts[m.captured(1).toInt()];
            const qint64 frames = m.captured(2).toLongLong();
            const int file = camera.empty() ? 0 : camera.back().file + (frames < camera.back().frames ? 1 : 0);
            camera.push_back({clock.elapsed(), file, frames});
        }
    }
    const qint64 killedAt = clock.elapsed();
    tool.kill();
    ASSERT_TRUE(tool.waitForFinished(10000));
    ASSERT_EQ(tool.exitStatus(), QProcess::CrashExit) << tool.readAllStandardError().toStdString();

    const QStringList journals = FindAutoSaveJournals(cache);
    ASSERT_EQ(journals.size(), 1);
    CVmDoc doc;
    ASSERT_EQ(RecoverAutoSave(doc, journals[0]), JournalRecovery::restored);
    const COleDateTime recordStart = doc.m_Chunks[0]->m_timeStart;
    std::map<int, std::vector<const CVideoSegment*>> segments; // per camera, by their begin
    for (int i = 0; i < doc.m_Videos.GetSize(); ++i)
        segments[doc.m_Videos[i]->m_camera_number].push_back(doc.m_Videos[i]);
    ASSERT_EQ(segments.size(), 2u);
    std::map<int, std::pair<qint64, qint64>> spans; // camera -> first and last ms from the record's start
    for (auto& [camera, files] : segments) {
        SCOPED_TRACE(camera);
        std::sort(files.begin(), files.end(),
                  [](const CVideoSegment* a, const CVideoSegment* b) { return a->m_begin < b->m_begin; });
        const Count count = latest(camera, killedAt - 1000);
        ASSERT_GE(count.frames, wantedFrames);
        ASSERT_EQ(files.size(), size_t(count.file) + 1);
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_EQ(files[i]->m_avi.endsWith(QStringLiteral("_recovery")), i == files.size() - 1)
                << qPrintable(files[i]->m_avi);
        const CVideoSegment& killed = *files.back();
        ASSERT_GE(qint64(killed.m_frame_times.size()), count.frames);
        const double length = (killed.m_end - killed.m_begin).GetTotalSeconds();
        EXPECT_GE(length * 1e7, double(killed.m_frame_times[size_t(count.frames - 1)] - killed.m_ref_start));
        const auto ms = [&](const COleDateTime& t) { return qint64((t - recordStart).GetTotalSeconds() * 1000.0); };
        spans[camera] = {ms(files.front()->m_begin), ms(killed.m_end)};
    }

    const QString saved = folder + QStringLiteral("/rebuilt.tarvik_eeg");
    ASSERT_TRUE(doc.OnSaveDocument4(saved));
    for (const auto& [camera, span] : spans) {
        SCOPED_TRACE(camera);
        qint64 lastShown = -1;
        int blank = 0;
        for (const Tick& tick : PlayedTicks(saved, camera)) {
            if (tick.shown != QLatin1String("-"))
                lastShown = tick.ms;
            else if (tick.ms > span.first + 80 && tick.ms < span.second - 80)
                ++blank;
        }
        EXPECT_EQ(blank, 0) << "ticks without a picture inside " << span.first << " - " << span.second;
        EXPECT_GE(lastShown, span.second - 80);
    }
}

TEST_F(ClipCutDocument, BothCamerasOfARecordKilledWhileRecordingPlayToTheirLastPictures)
{
    KillBothCamerasAndPlay(0);
}

TEST_F(ClipCutDocument, BothCamerasOfARecordKilledAfterASplitPlayOnThroughTheirNextFiles)
{
    KillBothCamerasAndPlay(5);
}
