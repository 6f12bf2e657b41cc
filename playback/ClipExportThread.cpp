/*
 * Writes a clip on a thread of its own: segments are decoded one after another, their pictures
 * composed at the output size, and picture and sound written to one file on a common time line.
 * ClipExportThread is the window's side, for starting, cancelling, joining and asking for progress
 * or the result. ClipExportRun holds the state of one run, which ExportThread drives through Run,
 * Close and Finish. The first segment fixes the output's sound format and rate; a segment with
 * pictures is read twice, first to count them, then to decode them. Both sides share atomics for
 * position, state and stopping, and a mutex guards the result and notice.
 */
#include "playback/ClipExportThread.h"

#include "capture/WM_Profile.h"
#include "core/log/CLogFile.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "core/strings/StringTable.h"
#include "platform/HResult.h"
#include "platform/media/MediaReader.h"
#include "platform/media/MediaWriter.h"
#include "platform/media/SoundResampler.h"
#include "playback/ClipExportLog.h"
#include "playback/ClipExportStrings.h"
#include "playback/ClipExportTiming.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

namespace {

using namespace ClipExportStrings;

constexpr int kBufferWindowMs = 3000;
constexpr int kVideoBitRate = 100000;
constexpr int kSecondsPerKeyFrame = 8;
constexpr int kVbrQualityBased = 1;

// Shortens a media time for log lines and failure texts; the export's own arithmetic stays in
// media units.
int Ms(LONGLONG units)
{
    return int(MediaUnitsToMs(units));
}

} // namespace

namespace {

// Nearest-neighbour scaling of a picture whose rows are packed at three bytes a pixel. A frame
// without a size, or with fewer bytes than its size needs, gives a black picture instead of a read
// past its data.
void StretchPicture(const ClipComposeInput& in, uint8_t* bgr, int stride, int width, int height)
{
    const CVideoOutFrame& f = in.frame;
    const int sw = f.m_width;
    const int sh = f.m_height;
    if (sw <= 0 || sh <= 0 || f.m_data.size() < qsizetype(sw) * sh * 3) {
        for (int y = 0; y < height; ++y)
            std::memset(bgr + qsizetype(y) * stride, 0, size_t(width) * 3);
        return;
    }
    // Byte offsets of the source pixel for each output column, worked out once for all rows. From
    // 640 to 320 pixels, column 1 takes source pixel 2, offset 6. As x stays below width, the
    // result stays below the source width.
    std::vector<int> columns(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[size_t(x)] = int(qint64(x) * sw / width) * 3;
    const uint8_t* source = f.Data();
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = source + qsizetype(qint64(y) * sh / height) * sw * 3;
        uint8_t* out = bgr + qsizetype(y) * stride;
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = row + columns[size_t(x)];
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
            out += 3;
        }
    }
}

} // namespace

ClipFrameComposer MakeStretchComposer(int width, int height)
{
    // The size is captured by value, because the composer is called long after this function has
    // returned.
    return [width, height](const ClipComposeInput& in, uint8_t* bgr, int stride) {
        StretchPicture(in, bgr, stride, width, height);
    };
}

// One run of the export, with the state it keeps from segment to segment.
class ClipExportRun
{
public:
    explicit ClipExportRun(ClipExportThread& owner)
        : t(owner), job(owner.m_job), gain(ClipExportTiming::GainOf(job.ampAudio))
    {
        // The owner's job is held by reference, so the thread object must outlive the run.
        writer.SetLog([](const QString& line) { ClipExportLog().Printf("%s\n", qUtf8Printable(line)); });
        // The writer watches m_abort while the readers watch m_bCancel. A plain cancel thus ends
        // the reading but lets a write in progress and the closing of the file finish; Join raises
        // m_abort when that takes too long.
        writer.SetStopFlag(&owner.m_abort);
        // One buffer serves every output frame. Its rows are packed, width * 3 bytes, which is the
        // stride Decode hands to the composer and the writer.
        picture.resize(size_t(job.width) * size_t(job.height) * 3);
    }

    // Takes the segments in their order until one fails or the run is cancelled. The file is left
    // open on return; ExportThread closes it after noting whether it was begun.
    void Run()
    {
        if (!LoadWmvCoreLibrary()) {
            Fail(E_UNEXPECTED, QStringLiteral("LoadWmvCoreLibrary()"),
                 MediaWriter::MissingParts().join(QStringLiteral(", ")));
            return;
        }
        if (job.segments.empty()) {
            Fail(E_INVALIDARG, QStringLiteral("m_Segments.GetSize()"), QStringLiteral("No video"));
            return;
        }
        for (const CRefPtr<CVideoSegment>& segment : job.segments) {
            if (Cancelled() || code != 0)
                break;
            Segment(*segment);
        }
    }

    // Ends the file; the code of ending it, 0 when it was not begun.
    int Close()
    {
        if (!writer.IsOpen())
            return 0;
        const MediaStatus status = writer.Close();
        ClipExportLog().Printf("EndWriting %s\n", status == MediaStatus::ok ? "ok" : "failed");
        if (status != MediaStatus::ok) {
            ClipExportLog().Printf("---Error %x %s\n", unsigned(E_FAIL), "MediaWriter::Close()");
            return int(E_FAIL);
        }
        return 0;
    }

    ClipExportThread& t;
    const ClipExportJob& job;
    const double gain;
    MediaWriter writer;
    std::vector<uint8_t> picture;
    // The output, once made.
    int outRate = 0;     // sound; 0 for none
    int outChannels = 0;
    LONGLONG period = 0; // of an output frame
    double sourceRate = ClipExportTiming::kDefaultSourceRate; // the first segment's
    LONGLONG offset = 0; // output time of the next segment's start
    qint64 index = 0;    // output frames so far
    // The first failure.
    int code = 0;
    QString step;
    QString text;

    bool Cancelled() const { return t.m_bCancel.load(std::memory_order_relaxed); }

    // Logs every failure but keeps the first, since later ones tend to follow from it. A non-zero
    // code also stops Run from taking another segment.
    void Fail(int failure, const QString& call, const QString& why)
    {
        ClipExportLog().Printf("---Error %x %s\n", unsigned(failure), qUtf8Printable(call));
        if (!why.isEmpty())
            ClipExportLog().Printf("%s\n", qUtf8Printable(why));
        if (code == 0) {
            code = failure;
            step = call;
            text = why;
        }
    }

    void Segment(CVideoSegment& segment)
    {
        const LONGLONG start = segment.m_ref_start;
        // The end is cut to the file's duration: a start of 2 s and a length of 10 s in an 8 s
        // file end at 8 s.
        LONGLONG end = start + segment.m_ref_length;
        // A duration not yet read (-1) never lowers the end.
        if (static_cast<ULONGLONG>(segment.m_duration) < static_cast<ULONGLONG>(end))
            end = segment.m_duration;
        MediaReader reader;
        reader.SetStopFlag(&t.m_bCancel);
        MediaStatus status = reader.Open(segment.m_avi, segment.m_stream_offset, segment.m_stream_size);
        if (status != MediaStatus::ok) {
            // A stopped reader means the user cancelled, which is not recorded as a failure.
            if (status != MediaStatus::stopped)
                Fail(int(E_FAIL),
                     QStringLiteral("MediaReader::Open( %1, %2, %3 )")
                         .arg(segment.m_avi)
                         .arg(segment.m_stream_offset)
                         .arg(segment.m_stream_size),
                     reader.GetErrorText());
            return;
        }
        const int video = reader.GetVideoStream();
        const int audio = reader.GetAudioStream();

        // Counting pass: compressed pictures only.
        qint64 k = 0;
        LONGLONG first = 0;
        LONGLONG last = 0;
        if (video != 0) {
            for (const MediaStreamInfo& s : reader.GetStreams())
                reader.SetStreamSelected(s.number, s.number == video);
            reader.SetStreamDecoded(video, false);
            if (!SetRange(reader, start, end))
                return;
            MediaSample sample;
            while (!Cancelled() && reader.GetNextSample(sample) == MediaStatus::ok) {
                // Decode leaves out early pictures by the same test, so its picture number s runs
                // over the same pictures as k here. The two tests must stay alike.
                if (sample.time < start)
                    continue;
                if (k++ == 0)
                    first = sample.time;
                last = sample.time;
            }
        }
        // A cancelled count is incomplete, so nothing may be derived from k, first and last, and
        // no output file is begun with them.
        if (Cancelled())
            return;
        ClipExportLog().Printf("Segment %s: %lld frames from %d to %d ms\n", qUtf8Printable(segment.m_avi),
                     k, Ms(first), Ms(last));
        // True until a segment has begun the file. That segment must have a picture, as the
        // output's rate comes from it; a later one without a picture can still add its sound.
        if (!writer.IsOpen()) {
            sourceRate = ClipExportTiming::SourceRate(k, first, last);
            if (video == 0) {
                Fail(int(E_FAIL), QStringLiteral("MediaReader::GetVideoStream()"),
                     QStringLiteral("No picture in %1").arg(segment.m_avi));
                return;
            }
            if (!MakeOutput(reader.GetStream(audio)))
                return;
        }
        const qint64 count = ClipExportTiming::OutputFrames(job.fps, k, sourceRate);
        Decode(segment, reader, video, audio, start, end, k, first, last, count);
    }

    bool SetRange(MediaReader& reader, LONGLONG start, LONGLONG end)
    {
        // The start can lie beyond an end cut to the duration: a start of 12 s in an 8 s file asks
        // for length 0, not -4 s.
        const MediaStatus status = reader.SetRange(start, std::max<LONGLONG>(0, end - start));
        if (status == MediaStatus::ok)
            return true;
        if (status != MediaStatus::stopped)
            Fail(int(E_FAIL), QStringLiteral("MediaReader::SetRange( start, end - start )"),
                 reader.GetErrorText());
        return false;
    }

    // Builds the output from the first segment's sound format and the job's picture values, then
    // begins the file. Null sound, or sound without a rate or channels, leaves outRate at 0, and
    // the whole clip is then silent.
    bool MakeOutput(const MediaStreamInfo* sound)
    {
        WM_Profile profile;
        WM_StreamConfig stream;
        if (sound && sound->sampleRate > 0 && sound->channels > 0) {
            outRate = sound->sampleRate;
            // Sound of more than two channels is written as stereo. With 6 channels in and 2 out,
            // Decode sees the difference and sends the blocks through the converter.
            outChannels = std::min(sound->channels, 2);
            const HRESULT made = CreatePcmAudioStream(stream, profile, outRate, outChannels, 16);
            if (FAILED(made)) {
                Fail(int(made), QStringLiteral("CreatePcmAudioStream( %1, %2, 16 )").arg(outRate).arg(outChannels), {});
                return false;
            }
        }
        // A job rate of 0.0 stands for the source's rate.
        const double rate = job.fps != 0.0 ? job.fps : sourceRate;
        // The true rate, 12.5 as 12.5.
        const double fps = std::max(1.0, rate);
        // The rate is held at 1 or more, so a tiny or zero rate cannot blow up the division. At 25
        // frames a second the period is 40 ms.
        period = LONGLONG(std::llround(double(kMediaUnitsPerSecond) / std::max(rate, 1.0)));
        const HRESULT made = CreateVideoStream(stream, profile, kVideoBitRate, kBufferWindowMs,
                                               job.width, job.height, fps, job.quality,
                                               kSecondsPerKeyFrame, true, kVbrQualityBased,
                                               job.quality, 0, 0);
        if (FAILED(made)) {
            Fail(int(made),
                 QStringLiteral("CreateVideoStream( %1, %2, %3, %4 )")
                     .arg(job.width)
                     .arg(job.height)
                     .arg(fps)
                     .arg(job.quality),
                 {});
            return false;
        }
        MediaWriterSettings settings = profile.WriterSettings();
        settings.attributes.append({QStringLiteral("Description"), job.description});
        const MediaStatus status = writer.Open(job.outputPath, settings);
        if (status != MediaStatus::ok) {
            Fail(int(E_FAIL), QStringLiteral("MediaWriter::Open( %1 )").arg(job.outputPath),
                 writer.GetErrorText());
            return false;
        }
        ClipExportLog().Printf("BeginWriting %s %dx%d %g fps quality %d, sound %d Hz %d channels\n",
                     qUtf8Printable(job.outputPath), job.width, job.height, fps, job.quality,
                     outRate, outChannels);
        return true;
    }

    // Writes one sound block at \a time; false when the file failed.
    bool WriteSound(const QByteArray& pcm, LONGLONG time, LONGLONG& segmentEnd)
    {
        // The converter may have nothing to give for a block; that is no failure, and the segment
        // goes on.
        if (pcm.isEmpty())
            return true;
        const MediaStatus status = writer.WriteAudio(pcm.constData(), pcm.size(), time);
        // The writer was interrupted through m_abort: the caller leaves the segment, but no
        // failure is recorded.
        if (status == MediaStatus::stopped)
            return false;
        if (status == MediaStatus::failed) {
            Fail(int(E_FAIL), QStringLiteral("MediaWriter::WriteAudio( %1 )").arg(Ms(time)),
                 writer.GetErrorText());
            return false;
        }
        // A refused block is logged and counted by the writer; the end says
        // how many the clip lacks.
        const qint64 frames = pcm.size() / (outChannels * 2);
        // Moves the segment's end to the end of this block. For 44100 Hz stereo, 17640 bytes are
        // 4410 sample frames, or 100 ms. outRate is not 0 here, because Decode keeps sound only
        // when the output has it.
        segmentEnd = std::max<LONGLONG>(segmentEnd, time + frames * kMediaUnitsPerSecond / outRate);
        return true;
    }

    // Second pass over the segment: turns its k pictures into count output frames and writes its
    // sound beside them. Source times become output times by taking off start and adding offset.
    // Offset moves on at the very end, so the early returns leave it alone; those follow a failure
    // or a stop, after which no segment is taken.
    void Decode(CVideoSegment& segment, MediaReader& reader, int video, int audio, LONGLONG start,
                LONGLONG end, qint64 k, LONGLONG first, LONGLONG last, qint64 count)
    {
        // Null when this segment has no sound or the output was begun without any; audio samples
        // are then skipped.
        const MediaStreamInfo* sound = audio != 0 && outRate > 0 ? reader.GetStream(audio) : nullptr;
        for (const MediaStreamInfo& s : reader.GetStreams())
            reader.SetStreamSelected(s.number, s.number == video || (sound && s.number == audio));
        if (video != 0)
            reader.SetStreamDecoded(video, true);
        if (sound)
            reader.SetStreamDecoded(audio, true);
        // The counting pass has read through the range, so it is set again to go back to the
        // start.
        if (!SetRange(reader, start, end))
            return;

        // Sound in another format goes through a converter; its blocks
        // then follow each other from the first one's time.
        std::optional<SoundResampler> resampler;
        int inChannels = sound ? sound->channels : 0;
        if (sound && (sound->sampleRate != outRate || sound->channels != outChannels)) {
            resampler.emplace();
            if (!resampler->Open(sound->sampleRate, sound->channels, outRate, outChannels)) {
                ClipExportLog().Printf("Sound of %d Hz %d channels cannot be converted; left out\n",
                             sound->sampleRate, sound->channels);
                // The segment goes on with its pictures alone. The audio stream is deselected and
                // the range set anew; soundBase stays at -1, which keeps the flush at the end from
                // running.
                sound = nullptr;
                reader.SetStreamSelected(audio, false);
                if (!SetRange(reader, start, end))
                    return;
            }
        }
        LONGLONG soundBase = -1;  // output time of the converted sound's start
        qint64 soundFrames = 0;   // converted sample frames written
        const LONGLONG latency = LONGLONG(segment.m_AudioLatency) * kMediaUnitsPerMs;

        // Starts at offset, so a segment that writes nothing takes no time in the clip.
        LONGLONG segmentEnd = offset;
        // n numbers this segment's output frames and s its source pictures, both from 0, while
        // index counts output frames over the whole run.
        qint64 n = 0;
        qint64 s = 0;
        const int stride = job.width * 3;
        MediaSample sample;
        while (!Cancelled()) {
            const MediaStatus status = reader.GetNextSample(sample);
            if (status != MediaStatus::ok) {
                if (status == MediaStatus::failed)
                    ClipExportLog().Printf("Reading ends: %s\n", qUtf8Printable(reader.GetErrorText()));
                break;
            }
            if (sample.kind == MediaKind::audio && sound) {
                LONGLONG time = sample.time;
                QByteArray pcm = std::move(sample.data);
                const int align = inChannels * 2;
                // Only the part from the start on: the block before it
                // belongs to the previous segment's output.
                if (time < start) {
                    // Sample frames to drop, rounded up so that what remains never begins before
                    // the start. For 1 ms at 44100 Hz, 44.1 becomes 45 frames, 180 bytes in
                    // stereo, and the time moves on by about 1.02 ms. A block wholly before the
                    // start loses all its bytes and is passed over below.
                    const qint64 skip = ((start - time) * sound->sampleRate + kMediaUnitsPerSecond - 1)
                                        / kMediaUnitsPerSecond;
                    pcm.remove(0, std::min<qsizetype>(pcm.size(), skip * align));
                    time += skip * kMediaUnitsPerSecond / sound->sampleRate;
                }
                // Cuts a torn sample frame off the end: with 4 bytes a frame, 1022 bytes become
                // 1020. Otherwise the channels would be split unevenly.
                pcm.truncate(pcm.size() - pcm.size() % align);
                if (pcm.isEmpty())
                    continue;
                // With a start of 60 s, an offset of 10 s and a latency of 20 ms, sound at 61.5 s
                // goes to 11.52 s.
                const LONGLONG at = time - start + offset + latency;
                ClipExportLog().Printf("%d time %d dur %d flags %d sz %d\n", sample.stream, Ms(at),
                             Ms(sample.duration), 1, int(pcm.size()));
                // The gain is applied in place to the 16-bit samples of all channels, before any
                // conversion.
                ClipExportTiming::ApplyGain(reinterpret_cast<qint16*>(pcm.data()), pcm.size() / 2, gain);
                if (resampler) {
                    if (soundBase < 0)
                        soundBase = at;
                    const QByteArray converted = resampler->Convert(pcm);
                    // The time is worked out from the total of frames written, not by adding up
                    // block lengths, so rounding does not build up over a long segment.
                    if (!WriteSound(converted, soundBase + soundFrames * kMediaUnitsPerSecond / outRate,
                                    segmentEnd))
                        return;
                    soundFrames += converted.size() / (outChannels * 2);
                } else if (!WriteSound(pcm, at, segmentEnd)) {
                    return;
                }
                continue;
            }
            // Pictures past the counted k are left out too, since the share of output frames was
            // worked out for k pictures.
            if (sample.kind != MediaKind::video || sample.time < start || s >= k)
                continue;
            CRefPtr<CVideoOutFrame> frame(new CVideoOutFrame(false, std::move(sample), &segment));
            // A picture may yield no output frame, one or several, which is how the source's rate
            // is brought to the output's. n keeps its value between pictures, so the next one
            // carries on where this one ended.
            while (!Cancelled() && ClipExportTiming::SourceCovers(s, n, k, count)) {
                const LONGLONG source = ClipExportTiming::OutputTime(first, last, n, count, k);
                const LONGLONG at = source - start + offset;
                t.m_nPosition.store(at, std::memory_order_relaxed);
                // The same picture may serve several output frames, so its times are set anew for
                // each; the composer then sees the frame's own moment instead of the picture's.
                frame->m_nSampleTime = source;
                frame->m_Time = ClipExportTiming::RecordTime(segment, source);
                t.m_compose(ClipComposeInput{*frame, index, at, t.m_nTotal}, picture.data(), stride);
                const MediaStatus written = writer.WriteVideo(picture.data(), stride, at);
                ClipExportLog().Printf("%02xV time %d dur %d flags 0 sz %d\n", 0x83, Ms(at),
                             Ms(frame->m_nDuration), int(picture.size()));
                if (written == MediaStatus::stopped)
                    return;
                if (written == MediaStatus::failed) {
                    Fail(int(E_FAIL), QStringLiteral("MediaWriter::WriteVideo( %1 )").arg(Ms(at)),
                         writer.GetErrorText());
                    return;
                }
                // A refused frame is neither counted nor told to the hook, yet n and index still
                // advance below. If n stood still, the loop would ask for the same frame again
                // without end.
                if (written != MediaStatus::refused) {
                    t.m_frames.fetch_add(1);
                    if (t.m_frameHook)
                        t.m_frameHook(index, at);
                }
                t.PostProgress();
                // The last frame is given its full period, so the next segment starts after it: at
                // 25 frames a second, a frame at 9.96 s ends at 10 s.
                segmentEnd = std::max(segmentEnd, at + period);
                ++index;
                ++n;
            }
            // The decoder reuses the picture's buffer unless the composer kept it.
            if (frame->GetRefCount() == 1)
                reader.RecyclePicture(video, std::move(frame->m_data));
            ++s;
        }
        // The converter may still hold the tail of the sound; it is written right after the frames
        // already given out.
        if (resampler && soundBase >= 0 && !Cancelled()) {
            if (!WriteSound(resampler->Flush(), soundBase + soundFrames * kMediaUnitsPerSecond / outRate,
                            segmentEnd))
                return;
        }
        // The next segment starts where the later of picture and sound ends, so the two cannot
        // overlap it.
        offset = segmentEnd;
    }
};

// The total is taken from m_job, as the parameter has already been moved from.
ClipExportThread::ClipExportThread(ClipExportJob job, ClipFrameComposer composer, QObject* window)
    : m_job(std::move(job)), m_compose(std::move(composer)), m_window(window), m_nTotal(m_job.Total())
{
}

// Cancelling first keeps the destructor from waiting for a whole export. The join is required:
// destroying a std::thread that is still joinable terminates the program.
ClipExportThread::~ClipExportThread()
{
    Cancel();
    Join();
}

// An object exports once: the state leaves ready here and does not come back, so another call does
// nothing.
void ClipExportThread::Start()
{
    if (m_thread.joinable() || GetState() != ready)
        return;
    m_nState.store(exporting, std::memory_order_release);
    m_thread = std::thread([this] {
        ExportThread();
        // The flag is set under the mutex Join waits with, so the wake-up cannot slip in between
        // its test and its wait.
        std::lock_guard lock(m_doneMutex);
        m_threadDone = true;
        m_doneChanged.notify_all();
    });
}

// Just raises the flag and returns; the run notices at its next check. Call Join to wait for the
// end.
void ClipExportThread::Cancel()
{
    m_bCancel.store(true);
}

// Without a cancel it waits for the export however long it takes. The time limit applies when
// Cancel was called before, as the flag is read once here.
void ClipExportThread::Join()
{
    if (!m_thread.joinable())
        return;
    if (m_bCancel.load()) {
        std::unique_lock lock(m_doneMutex);
        if (!m_doneChanged.wait_for(lock, std::chrono::milliseconds(kStopWaitMs),
                                    [this] { return m_threadDone; })) {
            ClipExportLog().Printf("The export did not end within %d ms: its write is interrupted\n", kStopWaitMs);
            m_abort.store(true);
        }
    }
    // The lock has been released by now. The ending thread takes the same mutex, so joining while
    // holding it would deadlock.
    m_thread.join();
}

int ClipExportThread::GetProgress() const
{
    if (m_nTotal <= 0)
        return 0;
    // Clamped because sound latency and whole frame periods can carry the position past the total.
    // The product is formed before the division, or the integer quotient would be 0 until the end.
    const LONGLONG p = std::clamp<LONGLONG>(GetPosition(), 0, m_nTotal);
    return int(p * kProgressRange / m_nTotal);
}

// Clears the pending flag before reading the position, so an advance made after the reading can
// post a new message.
int ClipExportThread::TakeProgress()
{
    m_progressPending.store(false);
    return GetProgress();
}

void ClipExportThread::PostProgress()
{
    // At most one progress message is under way: further frames post nothing until TakeProgress
    // clears the flag. A slow window is thus not flooded.
    if (m_window && !m_progressPending.exchange(true))
        postAppMessage(m_window, WM_CLIPEXPORT_PROGRESS, WPARAM(GetProgress()));
}

int ClipExportThread::GetResult() const
{
    std::lock_guard lock(m_endMutex);
    return m_result;
}

QString ClipExportThread::GetNotice() const
{
    std::lock_guard lock(m_endMutex);
    return m_notice;
}

void ClipExportThread::SetFrameHook(std::function<void(qint64, LONGLONG)> hook)
{
    // The hook is called on the export thread and is not guarded by a lock, so it must be set
    // before Start.
    m_frameHook = std::move(hook);
}

void ClipExportThread::Finish(int state, int code, const QString& notice)
{
    {
        // Result and notice are stored before the state, so whoever sees the end state with an
        // acquiring read finds them in place.
        std::lock_guard lock(m_endMutex);
        m_result = code;
        m_notice = notice;
    }
    m_nState.store(state, std::memory_order_release);
    if (m_window)
        postAppMessage(m_window, WM_CLIPEXPORT_END, WPARAM(state), LPARAM(code),
                       std::make_shared<QString>(notice));
}

int ClipExportThread::ExportThread()
{
    ClipExportLog().Printf("ExportThread %s\n", qUtf8Printable(m_job.outputPath));
    ClipExportRun run(*this);
    bool began = false;
    int closed = 0;
    try {
        run.Run();
        // Noted before Close, to tell a clip that ended early from one that was never begun.
        began = run.writer.IsOpen();
        closed = run.Close();
    } catch (const std::exception& e) {
        // The file is closed after an exception too, so what was written so far is properly ended.
        // An earlier failure keeps its place as the one reported.
        run.Fail(int(E_FAIL), QStringLiteral("ExportThread"), QString::fromLocal8Bit(e.what()));
        began = run.writer.IsOpen();
        closed = run.Close();
    }
    const bool wasCancelled = m_bCancel.load();
    // The state tells just whether the run was cancelled; a failed export also ends as done, with
    // a code other than 0.
    const int state = wasCancelled ? cancelled : done;
    int code = closed;
    QString notice;
    // A failure to close outranks the run's own failure, and either outranks the plain notice of a
    // cancel.
    if (closed != 0) {
        notice = QString::asprintf("Error %x\n", unsigned(closed));
    } else if (run.code != 0) {
        code = run.code;
        const QString what = run.text.isEmpty() ? run.step : run.step + QStringLiteral(": ") + run.text;
        notice = LoadStr(began ? IDS_CLIP_ENDED_EARLY : IDS_CLIP_NOT_WRITTEN).arg(what);
    } else if (wasCancelled) {
        notice = QStringLiteral("Canceled");
    }
    // Sound the writer refused (blocks not a whole millisecond apart) is
    // missing from the clip: the user hears of it.
    m_soundRefused.store(run.writer.GetSamplesRefused(MediaKind::audio));
    if (const qint64 refused = m_soundRefused.load(); refused > 0) {
        ClipExportLog().Printf("%lld sound blocks refused; the clip lacks them\n", refused);
        // The sound notice goes on a line of its own; the closing error already ends with a line
        // break and gets no second one.
        if (!notice.isEmpty() && !notice.endsWith(u'\n'))
            notice += u'\n';
        notice += LoadStr(IDS_CLIP_SOUND_REFUSED).arg(refused);
    }
    ClipExportLog().Printf("ExportThread end: state %d, code %x, %lld frames\n", state, unsigned(code),
                 m_frames.load());
    Finish(state, code, notice);
    return code;
}
