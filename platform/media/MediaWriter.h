#pragma once
// Writes one ASF file (.wmv): WMV8 video encoded from BGR pictures and
// 16-bit PCM sound, or streams copied from a reader without re-encoding
// (clip cutting, repair of an unfinished file).
//
// Times are stream units from the file's start, stored in whole
// milliseconds: each is rounded to the nearest millisecond, and a negative
// time or one not above the last of its stream is refused before it reaches
// the file. A video key frame is made on the first frame 8 s or more after
// the last one. Packets reach the file as they are written (the muxer holds
// about 1 s to interleave the streams), so a writer that is killed leaves a
// file that a stream copy repairs; Sync (or FlushToFile, then SyncFile on
// a thread of its own) makes what reached it durable, so that a power cut
// leaves the same, and Close makes the whole file durable.
//
// A failure (a full disk, an unwritable folder) makes a call return failed,
// writes a log line and ends the writer: every later call fails too. A
// refused sample writes a log line too and is counted, so that whoever
// copies into the file can tell what it lacks.

#include "platform/media/MediaTypes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CFile;
class MediaReader;

struct MediaWriterSettings
{
    // Video; a width of 0 writes no video stream. Both sizes must be even.
    int width = 0;
    int height = 0;
    double frameRate = 25;     // nominal frames per second, 1..120, not always whole
    bool vbr = true;           // constant quality rather than bit rate
    int quality = 80;          // 0..100, with vbr
    int kBytesPerSecond = 0;   // without vbr: x 8192 bits/s; 0 gives 100,000 bits/s
    qint64 bitRate = 0;        // without vbr, bits/s; when set, instead of kBytesPerSecond
    bool deinterlace = false;
    // Sound; a rate of 0 writes no sound stream.
    int sampleRate = 0;
    int channels = 1;
    MediaAttributes attributes; // "Title", "Description", others by name
};

class MediaWriter
{
public:
    /// A key frame at least this often, in stream units.
    static constexpr LONGLONG kKeyFrameSpacing = 8 * kMediaUnitsPerSecond;

    using LogFunction = std::function<void(const QString& line)>;

    MediaWriter();
    /// What this build of the media libraries lacks for writing: "asf
    /// muxer", "wmv2 encoder"; empty when everything is there.
    static QStringList MissingParts();
    /// Closes the file as Close does.
    ~MediaWriter();
    MediaWriter(const MediaWriter&) = delete;
    MediaWriter& operator=(const MediaWriter&) = delete;

    /// Where failures and refused samples are reported, one line each; by
    /// default standard error.
    void SetLog(LogFunction log);
    /// Told, besides the log, of a folder that could not make the file's
    /// entry in it durable; from the thread that syncs.
    void SetFolderNotDurable(std::function<void(const QString& folder)> told);
    /// While \a stop is set, writing ends with MediaStatus::stopped; the
    /// file is then left as a killed writer leaves it. The flag must outlive
    /// the writer; null removes it.
    void SetStopFlag(const MediaStopFlag* stop);
    const QString& GetErrorText() const;

    /// Creates \a path for encoded streams. Refused for odd or missing
    /// sizes; failed when the file cannot be made.
    MediaStatus Open(const QString& path, const MediaWriterSettings& settings);
    /// Creates \a path with a copy of each selected video and sound stream
    /// of \a source, for WriteSample.
    MediaStatus OpenCopy(const QString& path, const MediaReader& source,
                         const MediaAttributes& attributes);
    /// As OpenCopy, into \a file after its end, which its caller holds
    /// open until the writer is closed: Close finishes the copy there and
    /// leaves the file at its new end, not yet durable; Discard cuts the
    /// file back to where the copy began. Sync serves a file of its own.
    MediaStatus OpenCopy(CFile& file, const MediaReader& source, const MediaAttributes& attributes);
    bool IsOpen() const;

    /// Encodes a picture of the opened size, rows top-down of \a stride
    /// bytes, blue, green, red.
    MediaStatus WriteVideo(const uint8_t* bgr, int stride, LONGLONG time);
    /// Writes 16-bit PCM of the opened rate and channels, whole sample
    /// frames.
    MediaStatus WriteAudio(const void* pcm, qsizetype bytes, LONGLONG time);
    /// Writes a compressed sample of the copied reader, to the stream copied
    /// from its stream number, with its time, duration and key flag.
    MediaStatus WriteSample(const MediaSample& sample);

    /// Hands what the muxer holds to the file, on the writing thread; a
    /// failure is a write failure.
    MediaStatus FlushToFile();
    /// Makes durable what reached the file before the call: its data, and
    /// at the first call its entry in its folder (a folder that cannot be
    /// synced costs a log line and a word, not the file). It may run on another thread
    /// beside the writes, one at a time, but not beside an open, Close or
    /// Discard. False, with the reason in \a why, when the data cannot be
    /// made durable. Nothing written since the last call: only the entry,
    /// once.
    bool SyncFile(QString* why = nullptr);
    /// FlushToFile, then SyncFile, on the calling thread; a failure of
    /// either is a write failure.
    MediaStatus Sync();

    /// Writes what is pending and the file's index, makes the file durable
    /// and closes it. ok, failed or stopped; nothing to do is ok.
    MediaStatus Close();
    /// Ends the writer and removes the file its last open made, finished
    /// or not, or cuts a held file back: a copy that failed leaves nothing
    /// behind.
    void Discard();

    /// The time of the last video frame written, in stream units (whole
    /// milliseconds); -1 before the first.
    LONGLONG GetLastVideoTime() const;
    /// Video frames and samples of any kind that reached the muxer.
    qint64 GetFramesWritten() const;
    qint64 GetSamplesWritten() const;
    /// Samples the write calls refused since the last open, all or of one
    /// kind; each was logged.
    qint64 GetSamplesRefused() const;
    qint64 GetSamplesRefused(MediaKind kind) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;

    MediaStatus OpenCopy(const QString& path, CFile* held, const MediaReader& source,
                         const MediaAttributes& attributes);
};
