#pragma once
// Shared by the capture suites: recordings on a fake clock, profiles, the
// writer's log and the times read back from a file.

#include "capture/WM_Writer.h"
#include "capture/synth/TestRecording.h"
#include "platform/media/MediaReader.h"
#include "tests/support/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace capturetest {

inline const COleDateTime kStart(2024, 3, 3, 14, 5, 9);
inline constexpr LONGLONG kMs = 10000;

// The process-wide frame-time filter flag, put back afterwards.
class FilterFlag
{
public:
    explicit FilterFlag(bool on) : m_saved(CVideoSegment::IsFrameTimeFilterOn())
    {
        CVideoSegment::SetFrameTimeFilter(on);
    }
    ~FilterFlag() { CVideoSegment::SetFrameTimeFilter(m_saved); }

private:
    bool m_saved;
};

// Records \a plan into \a folder on a clock that jumps to each frame's due
// time: as fast as the writer takes the frames.
inline bool RecordOnFakeClock(TestRecording& recording, const QString& folder,
                              const TestRecordingPlan& plan)
{
    COleDateTime now = kStart;
    const bool ok = recording.Record(
        folder, plan, [&] { return now; },
        [&](qint64 dueMs) { now = kStart + COleDateTimeSpan(double(dueMs) / 86400000.0); });
    EXPECT_TRUE(ok) << qPrintable(recording.GetErrorText());
    return ok;
}

inline WM_Profile Profile(int width = 160, int height = 120, int soundRate = 0)
{
    EXPECT_TRUE(LoadWmvCoreLibrary());
    WM_Profile profile;
    EXPECT_EQ(MakeProfile(width, height, profile, true, 80, 0, soundRate, false), S_OK);
    return profile;
}

inline bool WaitForState(const WM_Writer& writer, int state, int ms = 10000)
{
    for (int waited = 0; writer.GetState() != state && waited < ms; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return writer.GetState() == state;
}

// Until the writer's thread has set its file up, or failed to.
inline bool WaitForSetUp(const WM_Writer& writer, int ms = 10000)
{
    for (int waited = 0; writer.GetState() == WM_Writer::preparing && waited < ms; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return writer.GetState() != WM_Writer::preparing;
}

inline WM_Sample Picture(LONGLONG time, int width = 160, int height = 120)
{
    return {QByteArray(qsizetype(width) * height * 3, char(0x40)), time, 0, width, height, width * 3};
}

inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stored times of the video frames of \a path, undecoded.
inline std::vector<LONGLONG> VideoTimes(const QString& path)
{
    std::vector<LONGLONG> times;
    MediaReader reader;
    EXPECT_EQ(reader.Open(path), MediaStatus::ok) << qPrintable(reader.GetErrorText());
    for (const MediaStreamInfo& info : reader.GetStreams()) {
        reader.SetStreamSelected(info.number, info.kind == MediaKind::video);
        reader.SetStreamDecoded(info.number, false);
    }
    MediaStatus status = reader.SetRange(0, 0);
    MediaSample sample;
    while (status == MediaStatus::ok && (status = reader.GetNextSample(sample)) == MediaStatus::ok)
        times.push_back(sample.time);
    EXPECT_EQ(status, MediaStatus::end);
    return times;
}

} // namespace capturetest
