/*
 * Writes ASF files through FFmpeg's muxer, either encoding pictures to WMV2 and storing PCM sound
 * as given, or copying a reader's compressed samples. An open creates the output, adds the streams
 * and writes the header; a failure on the way undoes it all. Pictures pass through the converter,
 * the optional deinterlacer and the encoder into Mux, where sound and copied samples join them.
 * Times are stored in whole milliseconds and must rise within each stream. After a failure further
 * writes fail too and Close leaves out the trailer; otherwise Close finishes the file, while
 * Discard drops it.
 */
#include "platform/media/MediaWriter.h"

#include "platform/CFile.h"
#include "platform/media/FfmpegSupport.h"
#include "platform/media/MediaReader.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <utility>
#include <vector>

namespace {

constexpr int kIoBufferSize = 64 * 1024;
// The interleaving window of the muxer, in microseconds.
constexpr int64_t kInterleaveWindow = 1000000;
// The encoder's own key frame interval in frames; the 8 s rule forces more.
constexpr int kEncoderGop = 600;
constexpr qint64 kKeyFrameSpacingMs = MediaWriter::kKeyFrameSpacing / kMediaUnitsPerMs;
// The highest nominal rate: clips are written at up to 75 frames a second.
constexpr int kMaxFrameRate = 120;

// The nominal rate kept within 1..120 frames a second.
double NominalRate(double rate)
{
    // The finite test comes first because clamping a NaN yields a NaN; infinities become 25 as
    // well, while 0 becomes 1.
    return std::isfinite(rate) ? std::clamp(rate, 1.0, double(kMaxFrameRate)) : 25.0;
}

// One stream of the output. Mux derives the stream index from an element's place in the vector, so
// elements stay in the order in which the muxer got its streams.
struct OutStream
{
    // Owned by the format context; gone once that is freed.
    AVStream* st = nullptr;
    MediaKind kind = MediaKind::other;
    int sourceNumber = 0; // the copied reader's stream
    // The latest millisecond taken for this stream; -1 lets a first sample at 0 pass CheckTime.
    qint64 lastMs = -1;
};

struct FilterGraphFree
{
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};

// Maps an attribute name to the key under which FFmpeg keeps that field; null means the name is
// used as it stands.
const char* MetadataKey(const QString& name)
{
    if (name.compare(QLatin1String("Title"), Qt::CaseInsensitive) == 0)
        return "title";
    if (name.compare(QLatin1String("Description"), Qt::CaseInsensitive) == 0)
        return "comment";
    return nullptr;
}

// What the system says of a file layer's failure.
QString FileErrorText(const CFileException& e)
{
    // An exception without a system error number is reported as a general I/O error rather than as
    // success.
    return QString::fromLocal8Bit(std::strerror(e.m_lOsError ? e.m_lOsError : EIO));
}

// The constant quantiser of a quality 0..100: 31 (coarsest) .. 2.
int QuantiserOf(int quality)
{
    quality = std::clamp(quality, 0, 100);
    // Integer division cuts the fraction off: quality 100 gives 2, 50 gives 2 + 1450 / 100 = 16,
    // and 0 gives 31.
    return 2 + (100 - quality) * 29 / 100;
}

} // namespace

// The writer's state and working steps. The muxer's callbacks hold a pointer to this object, so it
// must stay at its address while a file is open.
struct MediaWriter::Impl
{
    LogFunction log;
    std::function<void(const QString& folder)> folderNotDurable;
    const MediaStopFlag* stop = nullptr;
    QString error;

    CFile file;
    QString path;
    // Where the file goes: the writer's own, or one its caller holds, from
    // the position \a base on.
    CFile* out = &file;
    // Offsets the muxer sees count from here; Discard cuts a held file back to it.
    ULONGLONG base = 0;
    AvIoPtr io;
    AVFormatContext* format = nullptr;
    // Tells an open file from one still being set up: writes and the trailer need it.
    bool headerWritten = false;
    // Set by Failure and cleared by the next Create, so one failure ends all writing to this file.
    bool failed = false;
    std::vector<OutStream> outs;
    // Indexes into outs; -1 when the file has no such encoded stream. Copied files leave both at
    // -1 and go by sourceNumber.
    int videoOut = -1;
    int audioOut = -1;

    // Encoding.
    MediaWriterSettings settings;
    AvCodecPtr encoder;
    SwsPtr toYuv;
    // The single YUV picture that WriteVideo fills anew for each frame.
    AvFramePtr picture;
    AvFramePtr filtered;
    // Shared by every path into Mux, which leaves it blank for the next sample.
    AvPacketPtr packet;
    std::unique_ptr<AVFilterGraph, FilterGraphFree> graph;
    // Both filter contexts belong to the graph and are only borrowed here.
    AVFilterContext* filterIn = nullptr;
    AVFilterContext* filterOut = nullptr;
    // Links the encoder's evenly counted times to the real ones. Frames at 0, 120 and 130 ms get
    // the pts 0, 1 and 2, and a packet with pts 1 is stored at 120 ms.
    std::deque<std::pair<int64_t, qint64>> frameTimes; // encoder pts, ms
    int64_t nextPts = 0;
    // When the last key frame was, whether forced or chosen by the encoder; -1 makes the first
    // frame a key frame.
    qint64 lastKeyMs = -1;

    // In stream units but rounded to the millisecond stored; -1 before the first frame.
    LONGLONG lastVideoTime = -1;
    qint64 framesWritten = 0;
    qint64 samplesWritten = 0;
    qint64 refused[3] = {}; // samples, by MediaKind
    // Survives Release, so Discard can still remove a file that Close has finished.
    bool made = false;      // the last open made the file at path
    // Reached the file since the open; read by a sync on another thread.
    std::atomic<qint64> bytesWritten{0};
    qint64 bytesSynced = 0;    // the sync's own
    bool entrySynced = false;  // the sync's own

    // Only frees; finishing the file is left to MediaWriter's destructor, which calls Close first.
    ~Impl() { Release(); }

    // Relaxed order is enough because the flag's own value is all that is read from it.
    bool Stopped() const { return stop && stop->load(std::memory_order_relaxed); }

    void Log(const QString& line) const
    {
        if (log)
            log(line);
        else
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    }

    // Records and logs an error that ends writing. The returned status must be passed on, since it
    // is not always failed.
    MediaStatus Failure(const QString& text)
    {
        // A call cut short by the stop flag often ends in an FFmpeg error as well; it is reported
        // as stopped, without an error text and without marking the file as failed.
        if (Stopped())
            return MediaStatus::stopped;
        failed = true;
        error = text;
        Log(QStringLiteral("%1: %2").arg(path, text));
        return MediaStatus::failed;
    }

    // Sets the text but not the failed mark, so the writer can go on with the next sample.
    MediaStatus Refuse(const QString& text)
    {
        error = text;
        return MediaStatus::refused;
    }

    // Refuses a sample: counted and logged, as a file that lacks it must
    // be able to say so.
    MediaStatus RefuseSample(MediaKind kind, LONGLONG time, const QString& text)
    {
        ++refused[int(kind)];
        // Indexed by MediaKind, so the order must follow that enumeration: other, video, audio.
        static const char* const kNames[] = {"Sample", "Frame", "Sound"};
        Log(QStringLiteral("%1: %2 at %3 ms refused: %4")
                .arg(path, QLatin1String(kNames[int(kind)]))
                .arg(MediaUnitsToMs(time))
                .arg(text));
        return Refuse(text);
    }

    // Frees everything without touching the file's contents.
    void Release()
    {
        // The graph goes first and takes its filter contexts with it, which is why the two
        // pointers are only cleared.
        graph.reset();
        filterIn = filterOut = nullptr;
        encoder.reset();
        toYuv.reset();
        picture.reset();
        filtered.reset();
        packet.reset();
        frameTimes.clear();
        // The format context still points at the I/O context, so it is freed before it.
        if (format) {
            avformat_free_context(format);
            format = nullptr;
        }
        io.reset();
        file.Abort();
        // A held file is merely let go of here; it stays open and belongs to the caller.
        out = &file;
        base = 0;
        outs.clear();
        videoOut = audioOut = -1;
        headerWritten = false;
    }

    // The muxer's write callback. FFmpeg is C code that an exception must not cross, so a failure
    // of the file layer is turned into an error code.
    static int WritePacket(void* opaque, uint8_t* buffer, int size)
    {
        auto* self = static_cast<Impl*>(opaque);
        if (self->Stopped())
            return AVERROR_EXIT;
        try {
            self->out->Write(buffer, size);
        } catch (const CFileException& e) {
            return AVERROR(e.m_lOsError ? e.m_lOsError : EIO);
        }
        // Counts bytes handed over, not the file's size: parts rewritten after a seek back count
        // again, which is what tells SyncFile that something changed.
        self->bytesWritten += size;
        return size;
    }

    // The muxer's seek callback. It shifts offsets by base so that the muxer sees a file of its
    // own: with base 5000, seeking to 100 goes to 5100 and reports 100.
    static int64_t SeekOutput(void* opaque, int64_t offset, int whence)
    {
        auto* self = static_cast<Impl*>(opaque);
        CFile& out = *self->out;
        const auto base = int64_t(self->base);
        try {
            // FFmpeg may add the force flag to the origin; it has no meaning here and would keep
            // the cases from matching.
            switch (whence & ~AVSEEK_FORCE) {
            // Asks for the size only, so the position stays where it is.
            case AVSEEK_SIZE: return int64_t(out.GetLength()) - base;
            case SEEK_SET: return int64_t(out.Seek(base + offset, CFile::begin)) - base;
            case SEEK_CUR: return int64_t(out.Seek(offset, CFile::current)) - base;
            case SEEK_END: return int64_t(out.Seek(offset, CFile::end)) - base;
            default: return AVERROR(EINVAL);
            }
        } catch (const CFileException& e) {
            return AVERROR(e.m_lOsError ? e.m_lOsError : EIO);
        }
    }

    // Into \a held from its end when given, else into a new file \a target.
    MediaStatus Create(const QString& target, const MediaAttributes& attributes, CFile* held = nullptr)
    {
        // Set before anything can fail, as Failure puts the path into its log line.
        path = held ? held->GetFilePath() : target;
        // The counters are reset here and not in Release, so the figures of a closed file can be
        // read until the next one is created.
        error.clear();
        failed = false;
        lastVideoTime = -1;
        framesWritten = samplesWritten = 0;
        std::fill(std::begin(refused), std::end(refused), 0);
        made = false;
        bytesWritten = 0;
        bytesSynced = 0;
        entrySynced = false;
        lastKeyMs = -1;
        nextPts = 0;
        if (held) {
            try {
                // Only after this succeeds does out point to the held file, so a failure here
                // never leads Discard to cut that file.
                base = held->SeekToEnd();
            } catch (const CFileException& e) {
                return Failure(QStringLiteral("Cannot write the file: %1").arg(FileErrorText(e)));
            }
            out = held;
        } else {
            CFileException fileError;
            if (!file.Open(target, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite,
                           &fileError))
                return Failure(QStringLiteral("Cannot create the file: %1").arg(FileErrorText(fileError)));
            made = true;
        }
        if (avformat_alloc_output_context2(&format, nullptr, "asf", nullptr) < 0 || !format)
            return Failure(QStringLiteral("No ASF muxer"));
        // FFmpeg may free or replace this buffer itself, so it has to come from its own allocator.
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
        if (!buffer)
            return Failure(QStringLiteral("Out of memory"));
        io.reset(avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, &WritePacket,
                                    &SeekOutput));
        if (!io) {
            // Without a context nobody else owns the buffer.
            av_free(buffer);
            return Failure(QStringLiteral("Out of memory"));
        }
        format->pb = io.get();
        // The first flag tells FFmpeg that the I/O context is the caller's, the second that output
        // is pushed out after each packet instead of waiting for a full buffer.
        format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_FLUSH_PACKETS;
        format->flush_packets = 1;
        format->max_interleave_delta = kInterleaveWindow;
        format->interrupt_callback.callback = &StopFlagInterrupt;
        // The callback takes a plain void pointer, hence the cast. The format keeps this copy of
        // the pointer, which SetStopFlag must update.
        format->interrupt_callback.opaque = const_cast<MediaStopFlag*>(stop);
        for (const auto& [name, value] : attributes) {
            const char* key = MetadataKey(name);
            // The temporary byte arrays live until the end of this statement and the dictionary
            // copies both strings. A repeated key replaces the earlier value.
            av_dict_set(&format->metadata, key ? key : name.toUtf8().constData(),
                        value.toUtf8().constData(), 0);
        }
        packet.reset(av_packet_alloc());
        if (!packet)
            return Failure(QStringLiteral("Out of memory"));
        return MediaStatus::ok;
    }

    // Adds a stream to the muxer and to outs, null when out of memory. The returned pointer is
    // good only until the next call, since the vector may move its elements.
    OutStream* AddStream(MediaKind kind)
    {
        AVStream* st = avformat_new_stream(format, nullptr);
        if (!st)
            return nullptr;
        // Only a wish: writing the header may settle on another time base, so Mux converts to
        // whatever the stream has then.
        st->time_base = AVRational{1, 1000};
        outs.push_back({st, kind, 0, -1});
        return &outs.back();
    }

    // To be called once, after all streams are added; from then on the file counts as open.
    MediaStatus WriteHeader()
    {
        int result = avformat_write_header(format, nullptr);
        if (result >= 0) {
            // On disk at once: a full disk shows now, and a killed writer
            // leaves a file that names its streams.
            avio_flush(format->pb);
            result = format->pb->error;
        }
        if (result < 0)
            return Failure(QStringLiteral("Cannot write the header: %1").arg(AvErrorText(result)));
        headerWritten = true;
        return MediaStatus::ok;
    }

    // Undoes a failed open: nothing of use was written.
    MediaStatus Abandon(MediaStatus status)
    {
        // The error text outlasts this, so the caller can still ask why the open failed.
        Discard();
        return status;
    }

    // Drops what was written. A file made here is removed, even after Close; a held file is cut
    // back to its earlier length, which works only until Close lets go of it.
    void Discard()
    {
        // Both values are taken before Release, which resets them.
        CFile* held = out != &file ? out : nullptr;
        const ULONGLONG from = base;
        Release();
        if (held) {
            // What reached the caller's file goes; a failure to cut it
            // back leaves bytes that nothing refers to.
            try {
                held->SetLength(from);
                held->Seek(LONGLONG(from), CFile::begin);
            } catch (const CFileException& e) {
                Log(QStringLiteral("%1: cannot cut back to %2: %3").arg(path).arg(from).arg(FileErrorText(e)));
            }
        }
        // After Release, so the file is no longer open when it is removed; clearing the mark keeps
        // a second call from removing a later file at the same path.
        if (std::exchange(made, false))
            QFile::remove(path);
    }

    // Sets up the encoder, its stream, the reusable picture and the colour converter, and the
    // deinterlacer if wanted. The format context must exist already, as its flags steer the
    // encoder.
    MediaStatus OpenEncoder()
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
        if (!codec)
            return Failure(QStringLiteral("No WMV8 encoder"));
        encoder.reset(avcodec_alloc_context3(codec));
        if (!encoder)
            return Failure(QStringLiteral("Out of memory"));
        AVCodecContext* enc = encoder.get();
        // A rate such as 12.5 is kept as the fraction 25/2.
        const AVRational fps = av_d2q(NominalRate(settings.frameRate), 60000);
        enc->width = settings.width;
        enc->height = settings.height;
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        // The nominal rate is only written into the codec's header; frame
        // times travel beside the encoder.
        enc->time_base = av_inv_q(fps);
        enc->framerate = fps;
        enc->sample_aspect_ratio = AVRational{1, 1};
        enc->gop_size = kEncoderGop;
        // Without B frames packets leave in the order shown, which lets Mux use one time for both
        // pts and dts.
        enc->max_b_frames = 0;
        enc->thread_count = 1;
        if (settings.vbr) {
            enc->flags |= AV_CODEC_FLAG_QSCALE;
            // FFmpeg expresses quality in lambda units, so the quantiser is scaled before it is
            // set.
            enc->global_quality = FF_QP2LAMBDA * QuantiserOf(settings.quality);
        } else {
            // A bit rate in the settings wins; otherwise kilobytes of 1024 bytes become bits, so
            // 50 gives 409600; with neither it is 100000.
            enc->bit_rate = settings.bitRate > 0             ? int64_t(settings.bitRate)
                            : settings.kBytesPerSecond > 0 ? int64_t(settings.kBytesPerSecond) * 8192
                                                           : 100000;
        }
        // Must be set before the encoder is opened, because that is when it decides where its
        // header goes.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int result = avcodec_open2(enc, codec, nullptr);
        if (result < 0)
            return Failure(QStringLiteral("Cannot open the encoder: %1").arg(AvErrorText(result)));
        OutStream* out = AddStream(MediaKind::video);
        // Copied after opening, when the encoder has produced its extra data.
        if (!out || avcodec_parameters_from_context(out->st->codecpar, enc) < 0)
            return Failure(QStringLiteral("Cannot add the video stream"));
        videoOut = int(outs.size()) - 1;
        picture.reset(av_frame_alloc());
        filtered.reset(av_frame_alloc());
        if (!picture || !filtered)
            return Failure(QStringLiteral("Out of memory"));
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = settings.width;
        picture->height = settings.height;
        if (av_frame_get_buffer(picture.get(), 0) < 0)
            return Failure(QStringLiteral("Out of memory"));
        // Source and target have the same size, so only the pixel format changes. Colour is stored
        // at half the width and height, hence the even sizes Open asks for.
        toYuv.reset(sws_getContext(settings.width, settings.height, AV_PIX_FMT_BGR24,
                                   settings.width, settings.height, AV_PIX_FMT_YUV420P,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!toYuv)
            return Failure(QStringLiteral("No picture converter"));
        return settings.deinterlace ? OpenDeinterlacer(fps) : MediaStatus::ok;
    }

    // Builds the chain buffer, yadif, buffersink. Its input must match the encoder's picture size,
    // format and time base, given here as the inverse of the rate.
    MediaStatus OpenDeinterlacer(AVRational fps)
    {
        graph.reset(avfilter_graph_alloc());
        if (!graph)
            return Failure(QStringLiteral("Out of memory"));
        const QByteArray args = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:pixel_aspect=1/1")
                                    .arg(settings.width)
                                    .arg(settings.height)
                                    .arg(int(AV_PIX_FMT_YUV420P))
                                    .arg(fps.den)
                                    .arg(fps.num)
                                    .toLatin1();
        AVFilterContext* yadif = nullptr;
        // Mode 0 gives one picture for each picture put in, so the frame count stays the same.
        if (avfilter_graph_create_filter(&filterIn, avfilter_get_by_name("buffer"), "in",
                                         args.constData(), nullptr, graph.get())
                < 0
            || avfilter_graph_create_filter(&yadif, avfilter_get_by_name("yadif"), "deinterlace",
                                            "mode=0", nullptr, graph.get())
                   < 0
            || avfilter_graph_create_filter(&filterOut, avfilter_get_by_name("buffersink"), "out",
                                            nullptr, nullptr, graph.get())
                   < 0
            || avfilter_link(filterIn, 0, yadif, 0) < 0 || avfilter_link(yadif, 0, filterOut, 0) < 0
            || avfilter_graph_config(graph.get(), nullptr) < 0)
            return Failure(QStringLiteral("Cannot set up deinterlacing"));
        return MediaStatus::ok;
    }

    // Checks a sample's time for stream \a out: ok with its milliseconds in
    // \a ms, or refused.
    MediaStatus CheckTime(const OutStream& out, LONGLONG time, qint64& ms)
    {
        if (time < 0)
            return RefuseSample(out.kind, time, QStringLiteral("Negative time %1").arg(time));
        // The check works on rounded times: after 400000 (40 ms), 404999 also rounds to 40 and is
        // refused, while 405000 becomes 41 and passes.
        ms = MediaUnitsToMs(time);
        if (ms <= out.lastMs)
            return RefuseSample(out.kind, time,
                                QStringLiteral("Time %1 ms not after %2 ms").arg(ms).arg(out.lastMs));
        return MediaStatus::ok;
    }

    // The gate in front of each write. After a failure it keeps returning failed and leaves the
    // first error text in place.
    MediaStatus Writable()
    {
        if (Stopped())
            return MediaStatus::stopped;
        if (!format || !headerWritten) {
            error = QStringLiteral("No file is open");
            return MediaStatus::failed;
        }
        return failed ? MediaStatus::failed : MediaStatus::ok;
    }

    // Hands the shared packet to the muxer. The caller has filled in its data and key flag;
    // stream, times and duration are set here.
    MediaStatus Mux(OutStream& out, qint64 ms, qint64 durationMs)
    {
        AVPacket* p = packet.get();
        // Needs a reference to the element within outs itself; a copy would give a wrong index.
        p->stream_index = int(&out - outs.data());
        p->pts = p->dts = av_rescale_q(ms, AVRational{1, 1000}, out.st->time_base);
        p->duration = av_rescale_q(durationMs, AVRational{1, 1000}, out.st->time_base);
        // WriteVideo may have claimed a later time already: when the deinterlacer releases the
        // frame of 40 ms after 80 was claimed, 80 must stay.
        out.lastMs = std::max(out.lastMs, ms);
        // The muxer may hold the packet back to interleave the streams, so success does not mean
        // its bytes are in the file yet.
        const int result = av_interleaved_write_frame(format, p);
        av_packet_unref(p);
        if (result < 0)
            return Failure(QStringLiteral("Write failed: %1").arg(AvErrorText(result)));
        ++samplesWritten;
        return MediaStatus::ok;
    }

    // The time of the picture with encoder time \a pts; -1 for a picture
    // that was never given (the deinterlacer's extra one at the end).
    qint64 FrameMs(int64_t pts)
    {
        // Times must be asked for in rising order, as earlier entries are dropped. The matching
        // entry stays, because Encode looks it up once for the frame and again for its packet.
        while (!frameTimes.empty() && frameTimes.front().first < pts)
            frameTimes.pop_front();
        return !frameTimes.empty() && frameTimes.front().first == pts ? frameTimes.front().second : -1;
    }

    // Sends one picture, or null to drain the encoder at the end, and muxes each packet that comes
    // out.
    MediaStatus Encode(AVFrame* frame)
    {
        if (frame) {
            const qint64 ms = FrameMs(frame->pts);
            if (ms < 0)
                return MediaStatus::ok;
            // Counted in real time rather than in frames, so the spacing also holds when frames
            // arrive irregularly.
            if (lastKeyMs < 0 || ms - lastKeyMs >= kKeyFrameSpacingMs) {
                frame->pict_type = AV_PICTURE_TYPE_I;
                lastKeyMs = ms;
            } else {
                // The same frame object is used again and again, so a forced key type would
                // otherwise stick to the frames after it.
                frame->pict_type = AV_PICTURE_TYPE_NONE;
            }
            if (settings.vbr)
                frame->quality = encoder->global_quality;
        }
        int result = avcodec_send_frame(encoder.get(), frame);
        // End of file only means that the encoder has been drained already.
        if (result < 0 && result != AVERROR_EOF)
            return Failure(QStringLiteral("Encoding failed: %1").arg(AvErrorText(result)));
        OutStream& out = outs[size_t(videoOut)];
        // At 12.5 frames a second this is 80 ms, at 30 it is 33 ms.
        const qint64 periodMs = std::llround(1000.0 / NominalRate(settings.frameRate));
        while ((result = avcodec_receive_packet(encoder.get(), packet.get())) >= 0) {
            const qint64 ms = FrameMs(packet->pts);
            // A key frame the encoder placed by itself restarts the spacing too.
            if (packet->flags & AV_PKT_FLAG_KEY)
                lastKeyMs = std::max(lastKeyMs, ms);
            // The nominal period as the duration makes the file's duration
            // end one frame after the last.
            if (const MediaStatus status = Mux(out, ms, periodMs); status != MediaStatus::ok)
                return status;
            // Updated only when the frame has been muxed, so frames still inside the deinterlacer
            // are not counted.
            lastVideoTime = ms * kMediaUnitsPerMs;
            ++framesWritten;
        }
        // The first code asks for another frame, the second says the drain is complete; both end
        // the loop normally.
        if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
            return Failure(QStringLiteral("Encoding failed: %1").arg(AvErrorText(result)));
        return MediaStatus::ok;
    }

    // Passes \a frame (null: the end) through the deinterlacer to the
    // encoder.
    MediaStatus Filter(AVFrame* frame)
    {
        // Keeping the reference leaves the picture ours to fill again; the graph takes one of its
        // own.
        int result = av_buffersrc_add_frame_flags(filterIn, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
        if (result < 0)
            return Failure(QStringLiteral("Deinterlacing failed: %1").arg(AvErrorText(result)));
        while ((result = av_buffersink_get_frame(filterOut, filtered.get())) >= 0) {
            // The deinterlacer counts in half frames.
            filtered->pts = av_rescale_q(filtered->pts, av_buffersink_get_time_base(filterOut),
                                         encoder->time_base);
            const MediaStatus status = Encode(filtered.get());
            av_frame_unref(filtered.get());
            if (status != MediaStatus::ok)
                return status;
        }
        if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
            return Failure(QStringLiteral("Deinterlacing failed: %1").arg(AvErrorText(result)));
        return MediaStatus::ok;
    }

    // Empties the I/O buffer into the file; packets the muxer is still holding for interleaving
    // stay where they are.
    MediaStatus FlushToFile()
    {
        avio_flush(format->pb);
        if (format->pb->error < 0)
            return Failure(QStringLiteral("Write failed: %1").arg(AvErrorText(format->pb->error)));
        return MediaStatus::ok;
    }

    // Touches nothing the writes touch but the count of their bytes.
    bool SyncFile(QString* why)
    {
        // Read before the flush: bytes that arrive while it runs are not counted as covered and
        // cause another flush next time.
        const qint64 covered = bytesWritten.load(std::memory_order_relaxed);
        if (covered != bytesSynced) {
            try {
                file.Flush();
            } catch (const CFileException& e) {
                // The count of synced bytes stays as it was, so the next call tries again. Neither
                // the error text nor the failed mark is touched, as they belong to the writing
                // thread.
                if (why)
                    *why = QStringLiteral("Cannot make the file durable: %1").arg(FileErrorText(e));
                return false;
            }
            bytesSynced = covered;
        }
        // Without its entry a power cut leaves no file, however much of
        // its data was made durable; a folder that cannot be synced (one
        // that may be written but not read) still takes the file.
        if (!entrySynced) {
            // Set before the attempt, so a folder that cannot be synced is reported once per file
            // and not at every sync.
            entrySynced = true;
            const QString folder = QFileInfo(path).absolutePath();
            if (!CFile::FlushFolder(folder)) {
                Log(QStringLiteral("%1: the file's entry in its folder could not be made durable: a power cut "
                                   "may lose the file")
                        .arg(path));
                if (folderNotDurable)
                    folderNotDurable(folder);
            }
        }
        return true;
    }

    // Ends the file in the order the data flows: the deinterlacer gives up its last picture, the
    // encoder its last packets, and only then is the trailer written.
    MediaStatus Finish()
    {
        if (graph) {
            if (const MediaStatus status = Filter(nullptr); status != MediaStatus::ok)
                return status;
        }
        if (encoder) {
            if (const MediaStatus status = Encode(nullptr); status != MediaStatus::ok)
                return status;
        }
        int result = av_write_trailer(format);
        if (result < 0)
            return Failure(QStringLiteral("Cannot finish the file: %1").arg(AvErrorText(result)));
        avio_flush(format->pb);
        if (format->pb->error < 0)
            return Failure(QStringLiteral("Write failed: %1").arg(AvErrorText(format->pb->error)));
        try {
            // The muxer ends on the header it finished.
            if (out != &file) {
                // Leaves the caller's file open and positioned behind the new data, ready for more
                // to be appended.
                out->SeekToEnd();
                return MediaStatus::ok;
            }
            // Inside the try because a write error may surface only now, and the file must then
            // not be reported as finished.
            file.Flush();
            file.Close();
        } catch (const CFileException& e) {
            return Failure(QStringLiteral("Cannot finish the file: %1").arg(FileErrorText(e)));
        }
        return MediaStatus::ok;
    }
};

MediaWriter::MediaWriter() : d(std::make_unique<Impl>()) {}

MediaWriter::~MediaWriter()
{
    // Finishes a file still open, but its status is lost here; a caller who needs it calls Close
    // before.
    Close();
}

// Names what this FFmpeg build lacks for encoding; an empty list means both parts are there.
QStringList MediaWriter::MissingParts()
{
    QStringList missing;
    if (!av_guess_format("asf", nullptr, nullptr))
        missing.append(QStringLiteral("asf muxer"));
    if (!avcodec_find_encoder(AV_CODEC_ID_WMV2))
        missing.append(QStringLiteral("wmv2 encoder"));
    return missing;
}

void MediaWriter::SetLog(LogFunction log)
{
    d->log = std::move(log);
}

void MediaWriter::SetFolderNotDurable(std::function<void(const QString& folder)> told)
{
    d->folderNotDurable = std::move(told);
}

void MediaWriter::SetStopFlag(const MediaStopFlag* stop)
{
    d->stop = stop;
    // An open format has its own copy of the pointer and would go on asking the old flag.
    if (d->format)
        d->format->interrupt_callback.opaque = const_cast<MediaStopFlag*>(stop);
}

const QString& MediaWriter::GetErrorText() const
{
    return d->error;
}

// Opens a new file for encoding. A width and height of 0 mean no video, a sample rate of 0 no
// sound; one of the two must be present.
MediaStatus MediaWriter::Open(const QString& path, const MediaWriterSettings& settings)
{
    // Finishes an earlier file first, without passing on how that ended.
    Close();
    const bool video = settings.width != 0 || settings.height != 0;
    // The checks come before Create, so refused settings leave no file behind and harm none
    // already at the path.
    if (video && (settings.width <= 0 || settings.height <= 0 || settings.width % 2 != 0
                  || settings.height % 2 != 0))
        return d->Refuse(QStringLiteral("Frame size %1x%2 is not even")
                             .arg(settings.width)
                             .arg(settings.height));
    if (settings.sampleRate < 0 || (settings.sampleRate > 0 && (settings.channels < 1 || settings.channels > 8)))
        return d->Refuse(QStringLiteral("Sound of %1 Hz with %2 channels")
                             .arg(settings.sampleRate)
                             .arg(settings.channels));
    if (!video && settings.sampleRate == 0)
        return d->Refuse(QStringLiteral("Neither video nor sound"));
    d->settings = settings;
    if (MediaStatus status = d->Create(path, settings.attributes); status != MediaStatus::ok)
        return d->Abandon(status);
    if (video) {
        if (MediaStatus status = d->OpenEncoder(); status != MediaStatus::ok)
            return d->Abandon(status);
    }
    if (settings.sampleRate > 0) {
        OutStream* out = d->AddStream(MediaKind::audio);
        if (!out)
            return d->Abandon(d->Failure(QStringLiteral("Cannot add the sound stream")));
        // PCM needs no encoder, so its parameters are filled in by hand. Stereo at 48000 Hz has
        // blocks of 4 bytes and 1536000 bits per second.
        AVCodecParameters* par = out->st->codecpar;
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        par->codec_id = AV_CODEC_ID_PCM_S16LE;
        par->sample_rate = settings.sampleRate;
        av_channel_layout_default(&par->ch_layout, settings.channels);
        par->bits_per_coded_sample = 16;
        par->block_align = settings.channels * 2;
        par->bit_rate = int64_t(settings.sampleRate) * settings.channels * 16;
        d->audioOut = int(d->outs.size()) - 1;
    }
    if (MediaStatus status = d->WriteHeader(); status != MediaStatus::ok)
        return d->Abandon(status);
    return MediaStatus::ok;
}

MediaStatus MediaWriter::OpenCopy(const QString& path, const MediaReader& source,
                                  const MediaAttributes& attributes)
{
    return OpenCopy(path, nullptr, source, attributes);
}

MediaStatus MediaWriter::OpenCopy(CFile& file, const MediaReader& source, const MediaAttributes& attributes)
{
    return OpenCopy(QString(), &file, source, attributes);
}

// Serves both public forms: with a held file the path is empty and taken from the file. The coded
// parameters are copied, so the source is not needed once this returns.
MediaStatus MediaWriter::OpenCopy(const QString& path, CFile* held, const MediaReader& source,
                                  const MediaAttributes& attributes)
{
    Close();
    // With empty settings and no encoder, WriteVideo and WriteAudio refuse their samples; a copy
    // takes only WriteSample.
    d->settings = {};
    if (MediaStatus status = d->Create(path, attributes, held); status != MediaStatus::ok)
        return d->Abandon(status);
    for (const MediaStreamInfo& info : source.GetStreams()) {
        const AVCodecParameters* from = source.GetCodecParameters(info.number);
        // Only video and sound streams selected in the reader get a counterpart here.
        if (!from || info.kind == MediaKind::other || !source.IsStreamSelected(info.number))
            continue;
        OutStream* out = d->AddStream(info.kind);
        if (!out || avcodec_parameters_copy(out->st->codecpar, from) < 0)
            return d->Abandon(d->Failure(QStringLiteral("Cannot copy stream %1").arg(info.number)));
        // The muxer picks the tag of its own container.
        out->st->codecpar->codec_tag = 0;
        // WriteSample finds the target stream by this number.
        out->sourceNumber = info.number;
        for (const auto& [name, value] : info.attributes)
            av_dict_set(&out->st->metadata, name.toUtf8().constData(), value.toUtf8().constData(), 0);
    }
    if (d->outs.empty())
        return d->Abandon(d->Refuse(QStringLiteral("No stream to copy")));
    if (MediaStatus status = d->WriteHeader(); status != MediaStatus::ok)
        return d->Abandon(status);
    return MediaStatus::ok;
}

bool MediaWriter::IsOpen() const
{
    return d->headerWritten;
}

// Encodes one picture of rows top-down with 3 bytes a pixel. Success can mean that the
// deinterlacer still holds the frame, so an encoding error may show only at a later call or at
// Close.
MediaStatus MediaWriter::WriteVideo(const uint8_t* bgr, int stride, LONGLONG time)
{
    if (const MediaStatus status = d->Writable(); status != MediaStatus::ok)
        return status;
    if (d->videoOut < 0 || !d->encoder)
        return d->RefuseSample(MediaKind::video, time, QStringLiteral("No video stream to encode"));
    // This also turns away a negative stride, and so pictures stored bottom-up.
    if (!bgr || stride < d->settings.width * 3)
        return d->RefuseSample(MediaKind::video, time, QStringLiteral("No picture"));
    OutStream& out = d->outs[size_t(d->videoOut)];
    qint64 ms = 0;
    if (const MediaStatus status = d->CheckTime(out, time, ms); status != MediaStatus::ok)
        return status;
    // Claimed at once: a later frame must come after it even while the
    // deinterlacer still holds it.
    out.lastMs = ms;
    AVFrame* frame = d->picture.get();
    // The encoder or the deinterlacer may still refer to the last picture; this then gives the
    // frame a fresh buffer, so that one is not overwritten.
    if (av_frame_make_writable(frame) < 0)
        return d->Failure(QStringLiteral("Out of memory"));
    const uint8_t* source[4] = {bgr, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    sws_scale(d->toYuv.get(), source, strides, 0, d->settings.height, frame->data, frame->linesize);
    // The encoder sees an even count, while the real time waits in frameTimes until the packet
    // comes out.
    frame->pts = d->nextPts++;
    d->frameTimes.emplace_back(frame->pts, ms);
    return d->graph ? d->Filter(frame) : d->Encode(frame);
}

// Stores 16-bit interleaved PCM as one packet; the bytes must make up whole sample frames of all
// channels.
MediaStatus MediaWriter::WriteAudio(const void* pcm, qsizetype bytes, LONGLONG time)
{
    if (const MediaStatus status = d->Writable(); status != MediaStatus::ok)
        return status;
    if (d->audioOut < 0 || d->settings.sampleRate <= 0)
        return d->RefuseSample(MediaKind::audio, time, QStringLiteral("No sound stream to encode"));
    const int align = d->settings.channels * 2;
    if (!pcm || bytes <= 0 || bytes % align != 0 || bytes > std::numeric_limits<int>::max())
        return d->RefuseSample(MediaKind::audio, time,
                               QStringLiteral("Sound of %1 bytes is not whole sample frames").arg(bytes));
    OutStream& out = d->outs[size_t(d->audioOut)];
    qint64 ms = 0;
    if (const MediaStatus status = d->CheckTime(out, time, ms); status != MediaStatus::ok)
        return status;
    if (av_new_packet(d->packet.get(), int(bytes)) < 0)
        return d->Failure(QStringLiteral("Out of memory"));
    std::memcpy(d->packet->data, pcm, size_t(bytes));
    // Each sound block can be played on its own.
    d->packet->flags |= AV_PKT_FLAG_KEY;
    const qint64 frames = bytes / align;
    // Rounded to the nearest millisecond: 4096 bytes of stereo at 44100 Hz are 1024 frames, 23.2
    // ms, stored as 23.
    const qint64 durationMs = av_rescale_rnd(frames, 1000, d->settings.sampleRate, AV_ROUND_NEAR_INF);
    return d->Mux(out, ms, durationMs);
}

MediaStatus MediaWriter::WriteSample(const MediaSample& sample)
{
    if (const MediaStatus status = d->Writable(); status != MediaStatus::ok)
        return status;
    OutStream* out = nullptr;
    for (OutStream& candidate : d->outs) {
        // Encoded streams have the source number 0, so a file made by Open finds no match and
        // refuses the sample.
        if (candidate.sourceNumber != 0 && candidate.sourceNumber == sample.stream)
            out = &candidate;
    }
    if (!out)
        return d->RefuseSample(sample.kind, sample.time,
                               QStringLiteral("No copy of stream %1").arg(sample.stream));
    if (sample.decoded)
        return d->RefuseSample(sample.kind, sample.time,
                               QStringLiteral("A decoded sample cannot be copied"));
    if (sample.data.size() > std::numeric_limits<int>::max() - AV_INPUT_BUFFER_PADDING_SIZE)
        return d->RefuseSample(sample.kind, sample.time, QStringLiteral("Sample too large"));
    qint64 ms = 0;
    if (const MediaStatus status = d->CheckTime(*out, sample.time, ms); status != MediaStatus::ok)
        return status;
    if (av_new_packet(d->packet.get(), int(sample.data.size())) < 0)
        return d->Failure(QStringLiteral("Out of memory"));
    if (!sample.data.isEmpty())
        std::memcpy(d->packet->data, sample.data.constData(), size_t(sample.data.size()));
    if (sample.cleanPoint)
        d->packet->flags |= AV_PKT_FLAG_KEY;
    // A negative duration is stored as 0.
    const MediaStatus status = d->Mux(*out, ms, std::max<qint64>(0, MediaUnitsToMs(sample.duration)));
    // Encode does this bookkeeping for encoded frames; copied ones bypass it.
    if (status == MediaStatus::ok && out->kind == MediaKind::video) {
        d->lastVideoTime = ms * kMediaUnitsPerMs;
        ++d->framesWritten;
    }
    return status;
}

MediaStatus MediaWriter::FlushToFile()
{
    if (const MediaStatus status = d->Writable(); status != MediaStatus::ok)
        return status;
    return d->FlushToFile();
}

// May run on another thread than the writes. It covers only bytes that have reached the file, so
// FlushToFile has to come first.
bool MediaWriter::SyncFile(QString* why)
{
    return d->SyncFile(why);
}

// Flushes and syncs on the writing thread. A failed sync counts as a failed write here and ends
// writing to the file.
MediaStatus MediaWriter::Sync()
{
    if (const MediaStatus status = FlushToFile(); status != MediaStatus::ok)
        return status;
    QString why;
    return SyncFile(&why) ? MediaStatus::ok : d->Failure(why);
}

// Finishes the file if it is in order and frees everything either way. After a stop or a failure
// the file stays on disk without its trailer, and Discard can still remove one made here.
MediaStatus MediaWriter::Close()
{
    // Closing twice, or after a failed open, does nothing and is ok.
    if (!d->format && !d->file.IsOpen())
        return MediaStatus::ok;
    MediaStatus status = MediaStatus::ok;
    if (d->Stopped())
        status = MediaStatus::stopped;
    else if (d->failed)
        status = MediaStatus::failed;
    else if (d->headerWritten)
        status = d->Finish();
    d->Release();
    return status;
}

LONGLONG MediaWriter::GetLastVideoTime() const
{
    return d->lastVideoTime;
}

qint64 MediaWriter::GetFramesWritten() const
{
    return d->framesWritten;
}

qint64 MediaWriter::GetSamplesWritten() const
{
    return d->samplesWritten;
}

qint64 MediaWriter::GetSamplesRefused() const
{
    return d->refused[0] + d->refused[1] + d->refused[2];
}

qint64 MediaWriter::GetSamplesRefused(MediaKind kind) const
{
    return d->refused[int(kind)];
}

void MediaWriter::Discard()
{
    d->Discard();
}
