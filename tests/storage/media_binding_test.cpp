// The media layer as storage reaches it: a segment read in place through a
// byte-range stream, and the application's probe upgrading old segments.

#include "platform/media/MediaReader.h"
#include "platform/media/synth/TestMediaMaker.h"
#include "storage/CFileRangeStream.h"
#include "storage/CFileRangeStreamInput.h"
#include "storage/CVmDoc.h"
#include "storage/FfmpegMediaProbe.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// The check is an EXPECT because a function that returns a value can't use ASSERT: after a failed
// Make the path still comes back and the test runs on. The file name is fixed, so each clip needs
// its own folder.
QString MakeClip(const QString& folder, int fps, double seconds)
{
    TestMediaPlan plan;
    plan.fps = fps;
    plan.seconds = seconds;
    plan.soundRate = 8000;
    const QString path = folder + QStringLiteral("/clip.wmv");
    TestMediaMaker maker;
    EXPECT_EQ(maker.Make(path, plan), MediaStatus::ok) << qPrintable(maker.GetErrorText());
    return path;
}

// Collects samples undecoded until the status is anything but ok, so a read error ends the list
// just as the end of the clip does.
std::vector<LONGLONG> SampleTimes(MediaReader& reader)
{
    std::vector<LONGLONG> times;
    for (const MediaStreamInfo& info : reader.GetStreams())
        reader.SetStreamDecoded(info.number, false);
    EXPECT_EQ(reader.SetRange(0, 0), MediaStatus::ok);
    MediaSample sample;
    // Stream and time share one number: at 10,000,000 units a second the factor spans 100,000 s,
    // so times in these short clips can't run into the next stream's.
    while (reader.GetNextSample(sample) == MediaStatus::ok)
        times.push_back(sample.stream * 1000000000000LL + sample.time);
    return times;
}

} // namespace

TEST(MediaBinding, ASegmentInsideAContainerIsReadThroughItsRangeStream)
{
    const QString folder = vmtest::MakeTempFolder();
    const QString clip = MakeClip(folder, 25, 2);
    QFile source(clip);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const QString container = folder + QStringLiteral("/record.tarvik_eeg");
    QFile target(container);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    // Filler on both sides of the clip makes a wrong offset or length show up as foreign bytes.
    target.write(QByteArray(4096, '\x11'));
    target.write(bytes);
    target.write(QByteArray(100, '\x22'));
    // Closing flushes QFile's buffer before the container is opened again by path.
    target.close();

    MediaReader alone;
    ASSERT_EQ(alone.Open(clip), MediaStatus::ok);
    CFileRangeStream stream;
    ASSERT_EQ(stream.Open(container, 4096, ULONGLONG(bytes.size())), 0);
    MediaReader inside;
    ASSERT_EQ(inside.Open(std::make_unique<CFileRangeStreamInput>(stream)), MediaStatus::ok);
    EXPECT_EQ(inside.GetDuration(), alone.GetDuration());
    const auto times = SampleTimes(inside);
    // 25 frames a second for 2 s give about 50 pictures, so more than 50 needs sound samples too;
    // it also stops two empty lists from passing as equal.
    EXPECT_GT(times.size(), 50u);
    EXPECT_EQ(times, SampleTimes(alone));
}

TEST(MediaBinding, TheApplicationsProbeUpgradesFrameCountsAtTheCountedRate)
{
    storagetest::FakeApp app;
    FfmpegMediaProbe probe;
    app.mediaProbe = &probe;
    const QString clip = MakeClip(vmtest::MakeTempFolder(), 10, 3);

    CVideoSegment counted;
    counted.m_avi = clip;
    counted.m_version = 3;
    counted.m_ref_start = 5;
    counted.m_ref_length = 20;
    CVmDoc::UpgradeVideoSegment(counted);
    EXPECT_EQ(counted.m_version, 4);
    // 10 frames a second: a frame lasts 1,000,000 units.
    EXPECT_EQ(counted.m_ref_start, 5 * 1000000);
    EXPECT_EQ(counted.m_ref_length, 20 * 1000000);

    // With no start or length set, the upgrade takes the whole clip: 3 s of 10,000,000 units.
    CVideoSegment unmeasured;
    unmeasured.m_avi = clip;
    unmeasured.m_version = 3;
    CVmDoc::UpgradeVideoSegment(unmeasured);
    EXPECT_EQ(unmeasured.m_ref_length, 30000000);

    // The starting values differ from those expected below, so the failing probe itself must set
    // them.
    LONGLONG duration = -1;
    double rate = 0;
    EXPECT_EQ(probe.ProbeMediaFile(clip + QStringLiteral(".gone"), duration, rate), MediaProbe::missing);
    EXPECT_EQ(duration, 0);
    EXPECT_EQ(rate, 25.0);
    // A folder exists but is no media file, hence failed and not missing.
    EXPECT_EQ(probe.ProbeMediaFile(vmtest::MakeTempFolder(), duration, rate), MediaProbe::failed);
}
