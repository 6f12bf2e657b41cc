#pragma once
// Shared by the media suites: generated files and whole reads.

#include "platform/media/MediaReader.h"
#include "platform/media/synth/FrameNumberCode.h"
#include "platform/media/synth/TestMediaMaker.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <vector>

namespace mediatest {

// A millisecond in media units.
constexpr LONGLONG kMs = kMediaUnitsPerMs;
// A second in media units.
constexpr LONGLONG kSecond = kMediaUnitsPerSecond;

/// Makes \a plan at \a name in a new temporary folder; the path.
inline QString Make(const TestMediaPlan& plan, const QString& name = QStringLiteral("clip.wmv"))
{
    const QString path = vmtest::MakeTempFolder() + u'/' + name;
    TestMediaMaker maker;
    const MediaStatus status = maker.Make(path, plan);
    EXPECT_EQ(status, MediaStatus::ok) << qPrintable(maker.GetErrorText());
    return path;
}

/// Every stream selected, delivered decoded or not.
inline void Deliver(MediaReader& reader, bool decoded)
{
    for (const MediaStreamInfo& info : reader.GetStreams()) {
        reader.SetStreamSelected(info.number, true);
        reader.SetStreamDecoded(info.number, decoded);
    }
}

/// The samples of SetRange(start, length) up to the end; \a status gets how
/// reading ended.
inline std::vector<MediaSample> ReadRange(MediaReader& reader, LONGLONG start = 0,
                                          LONGLONG length = 0, MediaStatus* status = nullptr)
{
    std::vector<MediaSample> samples;
    MediaStatus result = reader.SetRange(start, length);
    MediaSample sample;
    while (result == MediaStatus::ok && (result = reader.GetNextSample(sample)) == MediaStatus::ok)
        samples.push_back(sample);
    if (status)
        *status = result;
    else
        EXPECT_EQ(result, MediaStatus::end) << qPrintable(reader.GetErrorText());
    return samples;
}

inline std::vector<MediaSample> OfKind(const std::vector<MediaSample>& samples, MediaKind kind)
{
    std::vector<MediaSample> out;
    for (const MediaSample& sample : samples) {
        if (sample.kind == kind)
            out.push_back(sample);
    }
    return out;
}

/// The frame number drawn into a decoded picture.
inline qint64 NumberOf(const MediaSample& picture)
{
    return FrameNumberCode::Read(reinterpret_cast<const uint8_t*>(picture.data.constData()),
                                 picture.width, picture.height, picture.width * 3);
}

inline qint64 Ms(LONGLONG units)
{
    return MediaUnitsToMs(units);
}

} // namespace mediatest
