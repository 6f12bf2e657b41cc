#pragma once
// Shared by the media suites: generated files and whole reads.

#include "platform/media/AsfHeader.h"
#include "platform/media/MediaInput.h"
#include "platform/media/MediaReader.h"
#include "platform/media/synth/FrameNumberCode.h"
#include "platform/media/synth/TestMediaMaker.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include <cstring>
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

/// What an ASF file's header states: its play and send durations in 100 ns
/// units, the play duration with the preroll.
struct AsfDurations
{
    quint64 play = 0;
    quint64 send = 0;
};

/// The header of the ASF file at \a path.
inline AsfHeader HeaderOf(const QString& path)
{
    MediaFileInput input;
    EXPECT_EQ(input.Open(path), 0);
    AsfHeader header;
    EXPECT_TRUE(ReadAsfHeader(input, header));
    return header;
}

/// Writes \a count bytes at \a offset of the file properties object of the
/// ASF file at \a path.
inline void PatchFileProperties(const QString& path, qint64 offset, const void* bytes, qint64 count)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray head = file.read(4096);
    static const char kFileProperties[] = "\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65";
    const qsizetype at = head.indexOf(QByteArray(kFileProperties, 16));
    ASSERT_GT(at, 0);
    ASSERT_TRUE(file.seek(at + offset));
    ASSERT_EQ(file.write(static_cast<const char*>(bytes), count), count);
}

/// Makes the header of the ASF file at \a path state \a durations.
inline void StateAsfDurations(const QString& path, AsfDurations durations)
{
    // They follow the object's identifier, size, file id, file size,
    // creation date and packet count.
    uchar bytes[16];
    qToLittleEndian(durations.play, bytes);
    qToLittleEndian(durations.send, bytes + 8);
    PatchFileProperties(path, 64, bytes, 16);
}

/// Makes the header of the ASF file at \a path state a preroll of \a ms.
inline void StateAsfPreroll(const QString& path, quint64 ms)
{
    uchar bytes[8];
    qToLittleEndian(ms, bytes);
    PatchFileProperties(path, 80, bytes, 8);
}

/// A header that states \a units (100 ns) of play, without the preroll.
inline AsfDurations StatingLength(const QString& path, LONGLONG units)
{
    return {quint64(units) + HeaderOf(path).prerollMs * quint64(kMediaUnitsPerMs), quint64(units)};
}

} // namespace mediatest
