#pragma once
// Makes test media through the media writer: FFmpeg's generated test
// picture with the frame number drawn in (FrameNumberCode), a sine tone
// with clicks at known samples, frame times with jitter and gaps, and files
// as a killed writer leaves them.

#include "platform/media/MediaTypes.h"
#include "platform/media/MediaWriter.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <vector>

struct TestMediaPlan
{
    double seconds = 2.0;   // frames at the nominal rate for this long
    int width = 160;
    int height = 120;
    int fps = 25;
    int jitterMs = 0;       // each frame time moves by up to this, either way
    /// (from ms, pause ms): frames due at or after "from" come "pause" later.
    QList<QPair<qint64, qint64>> gaps;
    int soundRate = 0;      // mono sound at this rate; 0 for none
    int soundDelayMs = 0;   // the sound's first sample comes this late, as a camera's does
    bool realtime = false;  // write each frame when its time has come
    quint32 seed = 1;       // of the jitter
    /// Quality, bit rate, deinterlacing and attributes; size, rate and
    /// sound come from the fields above.
    MediaWriterSettings writer;
};

class TestMediaMaker
{
public:
    using FrameFunction = std::function<void(qint64 number, LONGLONG time)>;

    /// The sound's level at each click.
    static constexpr qint16 kClickLevel = 32000;
    /// The sample of click k: k seconds and a quarter.
    static qint64 ClickSample(qint64 k, int rate) { return k * rate + rate / 4; }
    /// The frame times \a plan gives, in whole milliseconds as stream units:
    /// the first at 0, strictly increasing.
    static std::vector<LONGLONG> PlanFrameTimes(const TestMediaPlan& plan);

    /// Called after each frame is written, with its number and time.
    void SetFrameFunction(FrameFunction function) { m_onFrame = std::move(function); }

    MediaStatus Make(const QString& path, const TestMediaPlan& plan);
    /// Leaves at \a path what a writer killed after the last frame of
    /// \a plan leaves: the bytes written so far, without the file's end.
    MediaStatus MakeUnfinished(const QString& path, const TestMediaPlan& plan);

    /// The times of the frames written.
    const std::vector<LONGLONG>& GetFrameTimes() const { return m_times; }
    const QString& GetErrorText() const { return m_error; }

private:
    MediaStatus Write(const QString& path, const TestMediaPlan& plan, const QString& snapshot);

    FrameFunction m_onFrame;
    std::vector<LONGLONG> m_times;
    QString m_error;
};
