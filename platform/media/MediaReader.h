#pragma once
// Reads the samples of a video or sound file: ASF with WMV7/8/9, VC-1, WMA
// or PCM, and AVI. The file is read through a MediaInput, so a segment is
// read in place inside a container.
//
// After opening every video and sound stream is selected and delivered
// decoded, from the start. SetRange positions at the key frame at or before
// its start:
// - compressed samples come from that key frame on, every selected stream;
// - decoded video starts with the last frame whose time is not after the
//   start (the frame shown at that time), decoded sound with the first block
//   that ends after it;
// - delivery stops after start + length (length 0: the stream's end).
// Sample durations are computed: a video frame lasts until the next frame of
// its stream (the last one 40 ms), a sound block as long as its samples.
//
// One reader serves one thread at a time; SetStopFlag lets another thread
// end a blocked call.

#include "platform/media/MediaInput.h"
#include "platform/media/MediaTypes.h"

#include <QString>

#include <memory>
#include <vector>

struct AVCodecParameters;

class MediaReader
{
public:
    /// What a video frame without a successor lasts.
    static constexpr LONGLONG kLastFrameDuration = 400000;

    MediaReader();
    ~MediaReader();
    MediaReader(const MediaReader&) = delete;
    MediaReader& operator=(const MediaReader&) = delete;

    /// Opens [offset, offset + length) of the file at \a path (length 0: to
    /// the file's end).
    MediaStatus Open(const QString& path, ULONGLONG offset = 0, ULONGLONG length = 0);
    MediaStatus Open(std::unique_ptr<MediaInput> input);
    void Close();
    bool IsOpen() const;

    /// While \a stop is set, every call ends with MediaStatus::stopped. The
    /// flag must outlive the reader; null removes it.
    void SetStopFlag(const MediaStopFlag* stop);
    /// Why the last call failed.
    const QString& GetErrorText() const;

    const std::vector<MediaStreamInfo>& GetStreams() const;
    /// The stream with \a number; null when there is none.
    const MediaStreamInfo* GetStream(int number) const;
    /// The number of the first video, respectively sound, stream; 0 for none.
    int GetVideoStream() const;
    int GetAudioStream() const;
    /// The file's duration in stream units as its header states it; 0 for a
    /// file whose writer never finished it.
    LONGLONG GetDuration() const;
    /// Where the file's samples start in stream units: the earliest first
    /// time of its video and sound streams, seen at opening (a damaged
    /// preroll in an ASF header moves every time by as much, even below
    /// 0); 0 when no stream tells.
    LONGLONG GetPacketStart() const;
    /// Where the file's samples end in stream units, whatever its header
    /// states: the latest end of a sample (a last video frame lasting
    /// kLastFrameDuration), read from the last packets of an ASF file the
    /// first time it is asked, without disturbing reading. 0 for a file
    /// without packets, -1 for one none of whose packets can be read; for
    /// another format the length its demuxer states, -1 when it states
    /// none.
    LONGLONG GetPacketEnd();
    /// The file's header attributes.
    const MediaAttributes& GetAttributes() const;

    /// Selection and delivery take effect at the next SetRange. False for an
    /// unknown stream.
    bool SetStreamSelected(int number, bool selected);
    bool IsStreamSelected(int number) const;
    bool SetStreamDecoded(int number, bool decoded);
    /// Positions for reading from \a start (stream units, not below 0) for
    /// \a length units, 0 meaning to the end.
    MediaStatus SetRange(LONGLONG start, LONGLONG length);
    /// The next sample of the selected streams in file order; ok, end (no
    /// more samples in the range), failed or stopped.
    MediaStatus GetNextSample(MediaSample& sample);

    /// Hands back a picture of video stream \a number that nobody holds any
    /// more, for reuse by a later sample of that stream.
    void RecyclePicture(int number, QByteArray&& picture);

    /// The coded form of stream \a number, for a writer that copies it; null
    /// when there is none.
    const AVCodecParameters* GetCodecParameters(int number) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
