#pragma once
// Generated segments for the player's tests: numbered pictures at 25 a
// second (picture k at 40 k ms), optionally with sound; and what a module
// log receives.

#include "core/log/CLogFile.h"
#include "model/CVideoSegment.h"
#include "model/CVideoSegmentArray.h"
#include "platform/media/synth/FrameNumberCode.h"
#include "platform/media/synth/TestMediaMaker.h"
#include "playback/CVideoOutFrame.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>

#include <initializer_list>

namespace playertest {

inline const COleDateTime kStart(2024, 3, 3, 14, 5, 9);
inline constexpr double kMsPerDay = 86400000.0;

inline COleDateTime AtMs(const COleDateTime& base, double ms)
{
    return base + COleDateTimeSpan(ms / kMsPerDay);
}

inline double MsBetween(const COleDateTime& from, const COleDateTime& to)
{
    return (to - from).GetTotalDays() * kMsPerDay;
}

// A generated file as a segment of camera 0 beginning at \a begin.
inline CRefPtr<CVideoSegment> MakeSegment(const QString& name, double seconds, int soundRate,
                                          const COleDateTime& begin, int index = 0, int width = 160,
                                          int height = 120)
{
    TestMediaPlan plan;
    plan.seconds = seconds;
    plan.soundRate = soundRate;
    plan.width = width;
    plan.height = height;
    const QString path = vmtest::MakeTempFolder() + QLatin1Char('/') + name;
    TestMediaMaker maker;
    EXPECT_EQ(maker.Make(path, plan), MediaStatus::ok) << qPrintable(maker.GetErrorText());
    CRefPtr<CVideoSegment> s(new CVideoSegment);
    s->m_avi = path;
    s->m_index = index;
    s->m_begin = begin;
    s->m_frame_times = maker.GetFrameTimes();
    s->m_end = AtMs(begin, double(s->m_frame_times.back()) / kMediaUnitsPerMs);
    s->m_ref_length = s->m_recorded_length = s->m_frame_times.back();
    return s;
}

// The time of picture \a k of a segment made above.
inline COleDateTime FrameTime(const CVideoSegment& s, qint64 k)
{
    return s.SampleTimeToDate(s.m_frame_times[size_t(k)], false);
}

// The number drawn into a picture; -1 for none.
inline qint64 Number(const CVideoOutFrame* frame)
{
    if (!frame)
        return -1;
    return FrameNumberCode::Read(frame->Data(), frame->m_width, frame->m_height, frame->m_width * 3);
}

inline CVideoSegmentArray Array(std::initializer_list<CVideoSegment*> segments)
{
    CVideoSegmentArray a;
    for (CVideoSegment* s : segments)
        a.Add(s);
    return a;
}

// What a module log receives while in scope, into a file of the test's own.
class LogCapture
{
public:
    /// The registered log named \a name.
    explicit LogCapture(const char* name) : LogCapture(Find(name)) {}
    explicit LogCapture(CLogFile* log)
        : m_path(vmtest::MakeTempFolder() + QStringLiteral("/captured.log")), m_log(log)
    {
        EXPECT_TRUE(m_log);
        if (m_log) {
            m_log->Open(m_path);
            m_log->SetEnabled(true);
        }
    }
    ~LogCapture()
    {
        if (m_log) {
            m_log->SetEnabled(false);
            m_log->Close();
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// Lines that start with \a prefix.
    int Count(const char* prefix) const
    {
        return Lines([prefix](const QByteArray& line) { return line.startsWith(prefix); });
    }
    /// Lines that hold \a part.
    int CountHolding(const char* part) const
    {
        return Lines([part](const QByteArray& line) { return line.contains(part); });
    }

private:
    static CLogFile* Find(const char* name)
    {
        for (CLogFile* log : CLogFile::Registered()) {
            if (qstrcmp(log->GetName(), name) == 0)
                return log;
        }
        return nullptr;
    }

    template <class Match>
    int Lines(Match match) const
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        int count = 0;
        for (const QByteArray& line : file.readAll().split('\n'))
            count += match(line) ? 1 : 0;
        return count;
    }

    QString m_path;
    CLogFile* m_log = nullptr;
};

} // namespace playertest
