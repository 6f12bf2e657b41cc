// The cut through the record: a segment whose beginning was deleted is
// saved as its cut stream and its frames keep their dates after reopening;
// a segment whose writer was killed is repaired into "_recovery", also in
// a record killed while it recorded video and rebuilt at the next start.

#include "core/messages/CScriptedPrompts.h"
#include "model/ARange.h"
#include "playback/MediaClipCutter.h"
#include "storage/CVmDoc.h"
#include "storage/JournalRecovery.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/media/SplitSound.h"
#include "tests/storage/DocumentTestSupport.h"
#include "tests/storage/StorageTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <iterator>
#include <map>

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

class ClipCutDocument : public testing::Test
{
protected:
    FakeApp app;
    MediaClipCutter cutter;
    QString folder = vmtest::MakeTempFolder();

    void SetUp() override { app.clipCutter = &cutter; }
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

TEST_F(ClipCutDocument, AKilledWritersSegmentIsRepairedIntoARecoveryFile)
{
    TestMediaPlan plan;
    plan.seconds = 6;
    plan.soundRate = 8000;
    const QString media = folder + QStringLiteral("/killed.wmv");
    TestMediaMaker maker;
    ASSERT_EQ(maker.MakeUnfinished(media, plan), MediaStatus::ok);

    CVmDoc doc;
    FillRecorded(doc, folder);
    CVideoSegment* segment = AddSegment(doc, media, TestMediaMaker::PlanFrameTimes(plan), 0);
    segment->m_end = segment->m_begin;
    doc.CheckAndRepair();
    ASSERT_EQ(doc.m_Videos.GetSize(), 1);
    const CVideoSegment& repaired = *doc.m_Videos[0];
    EXPECT_EQ(repaired.m_avi, media + QStringLiteral("_recovery"));
    EXPECT_GT((repaired.m_end - repaired.m_begin).GetTotalSeconds(), 5.0);
    // Every frame written a second before the end is there, at its time.
    const std::vector<LONGLONG> times = TestMediaMaker::PlanFrameTimes(plan);
    const std::map<qint64, qint64> pictures = PicturesByDate(repaired);
    EXPECT_GE(pictures.size(), 5u * 25u);
    for (const auto& [ms, number] : pictures)
        EXPECT_EQ(ms, Ms(times[size_t(number)])) << number;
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
    QProcess play;
    play.start(QStringLiteral(VMTOOL_PATH), {QStringLiteral("video"), QStringLiteral("play"), saved,
                                              QStringLiteral("--step"), QStringLiteral("--filter"),
                                              QStringLiteral("0"), QStringLiteral("--speed"), QStringLiteral("2")});
    ASSERT_TRUE(play.waitForFinished(120000));
    ASSERT_EQ(play.exitCode(), 0) << play.readAllStandardError().toStdString();
    int checked = 0;
    for (const QString& line : QString::fromUtf8(play.readAllStandardOutput()).split(u'\n')) {
        const QStringList f = line.split(u' ');
        if (f.size() != 3 || f[0] != QLatin1String("tick"))
            continue;
        const qint64 ms = f[1].toLongLong();
        if (ms < taken.begin()->first || ms > killedMs - 1000)
            continue;
        // The last picture taken at or before the tick; one taken within its
        // millisecond may count either way.
        const auto after = taken.upper_bound(ms);
        const auto last = std::prev(after);
        const qint64 shown = f[2] == QLatin1String("-") ? -1 : f[2].toLongLong();
        const bool within = (after != taken.end() && after->first - ms <= 1 && shown == after->second)
                            || (ms - last->first <= 1
                                && shown == (last != taken.begin() ? std::prev(last)->second : -1));
        EXPECT_TRUE(shown == last->second || within) << qPrintable(line) << " expected " << last->second;
        ++checked;
    }
    EXPECT_GE(checked, int((killedMs - 1000 - taken.begin()->first) / 80) - 1) << "every tick up to then";
}
