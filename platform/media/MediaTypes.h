#pragma once
// What the media reader and writer hand around: stream descriptions, samples
// and the stream time unit.
//
// Stream times count 100-nanosecond units ("stream units") from the stream's
// start, as video segments do; files keep them in whole milliseconds.

#include "platform/WinTypes.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>

/// Set from another thread to end a blocked read or write of a media reader
/// or writer; the call then fails with MediaStatus::stopped.
using MediaStopFlag = std::atomic<bool>;

/// Stream units per second and per millisecond.
inline constexpr LONGLONG kMediaUnitsPerSecond = 10000000;
inline constexpr LONGLONG kMediaUnitsPerMs = 10000;

/// \a ticks of num/den seconds in stream units, the fraction of a unit cut
/// off toward zero; saturates instead of overflowing. 0 for a den of 0.
LONGLONG MediaUnitsFromTicks(qint64 ticks, int num, int den);
/// \a units rounded to the nearest millisecond (halves away from zero), in
/// milliseconds.
qint64 MediaUnitsToMs(LONGLONG units);

enum class MediaKind { other, video, audio };

/// The header attributes of a file or a stream, in the order stored: the
/// title as "Title", the description as "Description", others by name.
using MediaAttributes = QList<QPair<QString, QString>>;
/// The value of \a name in \a attributes (case-insensitive); empty when
/// missing.
QString MediaAttribute(const MediaAttributes& attributes, const QString& name);

struct MediaStreamInfo
{
    int number = 0;   // 1-based; 0 names no stream
    MediaKind kind = MediaKind::other;
    QString codec;    // FFmpeg's codec name: "wmv2", "vc1", "wmav2", "pcm_s16le"
    quint32 codecTag = 0;
    qint64 bitRate = 0; // bits per second; 0 when unknown
    LONGLONG duration = 0; // stream units as the header states it; 0 when unknown
    QByteArray extraData;
    // Video.
    int width = 0;
    int height = 0;
    // Sound.
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    int blockAlign = 0;
    MediaAttributes attributes;
};

/// One sample as a reader delivers it or a writer takes it.
struct MediaSample
{
    int stream = 0;        // stream number
    MediaKind kind = MediaKind::other;
    LONGLONG time = 0;     // stream units
    LONGLONG duration = 0; // stream units
    bool cleanPoint = false; // a key frame; every sound sample is one
    bool decoded = false;
    /// Compressed: the stored bytes. Decoded video: width x height pixels,
    /// rows top-down of width x 3 bytes, blue, green, red. Decoded sound:
    /// 16-bit little-endian PCM, channels interleaved.
    QByteArray data;
    int width = 0;  // decoded video
    int height = 0;
};

/// What a read or write call ended with.
enum class MediaStatus {
    ok,
    end,      // no more samples; not an error
    refused,  // the writer refused the sample; the file is unharmed
    failed,   // see the object's error text
    stopped,  // the stop flag was set
};
