// The cut through the record: a segment whose beginning was deleted is
// saved as its cut stream and its frames keep their dates after reopening;
// a segment whose writer was killed is repaired into "_recovery".

#include "model/ARange.h"
#include "playback/MediaClipCutter.h"
#include "storage/CVmDoc.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/storage/DocumentTestSupport.h"
#include "tests/storage/StorageTestSupport.h"

#include <QFile>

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
