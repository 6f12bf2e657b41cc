#include "platform/media/MediaReader.h"

#include "platform/media/AsfHeader.h"
#include "platform/media/FfmpegSupport.h"

#include <QScopeGuard>

#include <cstring>
#include <deque>
#include <limits>

namespace {

constexpr int kReadBufferSize = 64 * 1024;
// Decoded pictures larger than this are not delivered: no camera makes them,
// and a damaged header must not make the reader allocate gigabytes.
constexpr qint64 kMaxPicturePixels = 8192LL * 8192;
// How far before its start a range with decoded sound seeks: about the
// muxers' interleaving window.
constexpr LONGLONG kSoundLead = 2 * kMediaUnitsPerSecond;
// Packets read ahead while a video frame waits for its successor.
constexpr size_t kMaxPending = 4096;
// The bytes at a file's end where its last packets are looked for first;
// eight times as many each time none was found.
constexpr qint64 kPacketTail = 256 * 1024;

struct StreamState
{
    MediaStreamInfo info;
    AVStream* st = nullptr;
    bool selected = true;
    bool decoded = true;
    bool done = false;   // a sample after the range's end was seen
    LONGLONG lastTime = 0;
    AvCodecPtr decoder;
    bool decoderFailed = false;
    BgrConverter pictures;
    S16Converter sound;
};

// A packet read, in file order, waiting for its duration.
struct Pending
{
    AvPacketPtr packet;
    int index = 0;
    LONGLONG time = 0;
    LONGLONG duration = 0;
    bool durationKnown = false;
    bool key = false;
};

QString AttributeName(const char* key)
{
    if (qstricmp(key, "title") == 0)
        return QStringLiteral("Title");
    if (qstricmp(key, "comment") == 0)
        return QStringLiteral("Description");
    return QString::fromUtf8(key);
}

MediaAttributes AttributesOf(const AVDictionary* metadata)
{
    MediaAttributes attributes;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        attributes.append({AttributeName(entry->key), QString::fromUtf8(entry->value)});
    return attributes;
}

} // namespace

struct MediaReader::Impl
{
    // Where one format context reads the input.
    struct Cursor
    {
        Impl* owner = nullptr;
        qint64 position = 0;
        bool failed = false; // a read failed since the last positioning
    };

    std::unique_ptr<MediaInput> input;
    Cursor cursor{this};
    AvIoPtr io;
    AVFormatContext* format = nullptr;
    const MediaStopFlag* stop = nullptr;
    QString error;

    std::vector<StreamState> streams;
    std::vector<MediaStreamInfo> infos;
    MediaAttributes attributes;
    LONGLONG duration = 0;
    LONGLONG packetStart = 0;
    LONGLONG packetEnd = -1;
    bool packetEndRead = false;
    int videoStream = 0;
    int audioStream = 0;

    // Reading state.
    std::deque<Pending> pending;
    std::deque<MediaSample> ready;
    AvFramePtr frame{av_frame_alloc()};
    bool endOfFile = false;
    bool flushed = false;
    bool touched = false;   // packets were taken since opening
    LONGLONG rangeStart = 0;
    LONGLONG rangeEnd = -1; // -1: to the end
    // After a seek, the video stream whose last key frame at or before the
    // start reading looks for, and whether one was found; -1 once found.
    int keyIndex = -1;
    bool haveKey = false;
    bool fromBeginning = false;

    ~Impl() { CloseFormat(); }

    bool Stopped() const { return stop && stop->load(std::memory_order_relaxed); }

    MediaStatus Fail(const QString& text)
    {
        if (Stopped())
            return MediaStatus::stopped;
        error = text;
        return MediaStatus::failed;
    }

    void CloseFormat()
    {
        ResetReading();
        streams.clear();
        infos.clear();
        attributes.clear();
        duration = 0;
        packetStart = 0;
        packetEnd = -1;
        packetEndRead = false;
        videoStream = audioStream = 0;
        avformat_close_input(&format);
        io.reset();
        input.reset();
        cursor.position = 0;
        cursor.failed = false;
    }

    void ResetReading()
    {
        pending.clear();
        ready.clear();
        endOfFile = flushed = false;
        keyIndex = -1;
        haveKey = false;
        for (StreamState& s : streams) {
            s.done = false;
            if (s.decoder)
                avcodec_flush_buffers(s.decoder.get());
        }
    }

    static int ReadInput(void* opaque, uint8_t* buffer, int size)
    {
        auto* self = static_cast<Cursor*>(opaque);
        if (self->owner->Stopped())
            return AVERROR_EXIT;
        const qint64 got = self->owner->input->ReadAt(self->position, buffer, size);
        if (got < 0) {
            // The demuxer may take a failed read for the file's end.
            self->failed = true;
            return AVERROR(EIO);
        }
        if (got == 0)
            return AVERROR_EOF;
        self->position += got;
        return int(got);
    }

    static int64_t SeekInput(void* opaque, int64_t offset, int whence)
    {
        auto* self = static_cast<Cursor*>(opaque);
        const qint64 size = self->owner->input->GetSize();
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE)
            return size;
        qint64 base = 0;
        switch (whence) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = self->position; break;
        case SEEK_END: base = size; break;
        default: return AVERROR(EINVAL);
        }
        // Clamped into the range, without overflow for any offset.
        qint64 target = 0;
        if (offset < 0)
            target = offset < -base ? 0 : base + offset;
        else
            target = offset > size - base ? size : base + offset;
        self->position = target;
        return target;
    }

    // A format context reading the input through \a at with \a buffer,
    // which it holds; null when out of memory.
    AVFormatContext* NewFormat(Cursor& at, AvIoPtr& buffer)
    {
        auto* bytes = static_cast<unsigned char*>(av_malloc(kReadBufferSize));
        if (!bytes)
            return nullptr;
        buffer.reset(avio_alloc_context(bytes, kReadBufferSize, 0, &at, &ReadInput, nullptr, &SeekInput));
        if (!buffer) {
            av_free(bytes);
            return nullptr;
        }
        AVFormatContext* context = avformat_alloc_context();
        if (!context)
            return nullptr;
        context->pb = buffer.get();
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
        context->interrupt_callback.callback = &StopFlagInterrupt;
        context->interrupt_callback.opaque = const_cast<MediaStopFlag*>(stop);
        return context;
    }

    MediaStatus OpenInput(std::unique_ptr<MediaInput> in)
    {
        CloseFormat();
        error.clear();
        input = std::move(in);
        format = NewFormat(cursor, io);
        if (!format)
            return Fail(QStringLiteral("Out of memory"));
        int result = avformat_open_input(&format, nullptr, nullptr, nullptr);
        if (result < 0) {
            // avformat_open_input frees the context on failure.
            format = nullptr;
            const MediaStatus status = Fail(QStringLiteral("Not a media file: %1").arg(AvErrorText(result)));
            CloseFormat();
            return status;
        }
        const bool unfinished = StatesNoLength();
        result = avformat_find_stream_info(format, nullptr);
        if (result < 0) {
            const MediaStatus status = Fail(QStringLiteral("Unreadable streams: %1").arg(AvErrorText(result)));
            CloseFormat();
            return status;
        }
        DescribeStreams();
        if (unfinished)
            duration = 0;
        return MediaStatus::ok;
    }

    // Where the samples end: an ASF file's from its last packets, whatever
    // its header states, read once through a format context of its own, so
    // that reading goes on undisturbed. Packets have one size there, so a
    // read can start at any packet. Other demuxers take their lengths from
    // an index of the packets; one that states none is read whole by a
    // repair alone.
    LONGLONG PacketEnd()
    {
        if (std::exchange(packetEndRead, true))
            return packetEnd;
        packetEnd = duration > 0 ? duration : -1;
        AsfHeader asf;
        if (!format || !ReadAsfHeader(*input, asf) || asf.packetSize == 0)
            return packetEnd;
        const qint64 end = asf.dataEnd > asf.dataStart ? asf.dataEnd : input->GetSize();
        const qint64 packets = end > asf.dataStart ? (end - asf.dataStart + asf.packetSize - 1) / asf.packetSize : 0;
        const qint64 tail = std::max<qint64>(kPacketTail / asf.packetSize, 1);
        for (qint64 count = tail;; count *= 8) {
            const qint64 first = std::max<qint64>(packets - count, 0);
            LONGLONG found = -1;
            if (!ReadPacketEnd(asf.dataStart + first * asf.packetSize, found) || found > 0 || first == 0) {
                packetEnd = found;
                break;
            }
        }
        // Packets none of which can be read are no file without samples.
        if (packetEnd == 0 && packets > 0)
            packetEnd = -1;
        return packetEnd;
    }

    // Reads the packets from byte \a from to the file's end: \a end gets
    // the latest end of a sample, a video frame lasting until the next,
    // the last one kLastFrameDuration (0 for none). False when the file
    // cannot be read so.
    bool ReadPacketEnd(qint64 from, LONGLONG& end)
    {
        AvPacketPtr packet(av_packet_alloc());
        Cursor at{this};
        AvIoPtr buffer;
        AVFormatContext* context = packet ? NewFormat(at, buffer) : nullptr;
        // A context that does not open is freed by the library.
        if (!context || avformat_open_input(&context, nullptr, format->iformat, nullptr) < 0)
            return false;
        const auto close = qScopeGuard([&context] { avformat_close_input(&context); });
        if (av_seek_frame(context, -1, from, AVSEEK_FLAG_BYTE) < 0)
            return false;
        end = 0;
        while (!Stopped() && av_read_frame(context, packet.get()) >= 0) {
            const int index = packet->stream_index;
            const AVStream* st = index >= 0 && unsigned(index) < context->nb_streams ? context->streams[index] : nullptr;
            const AVMediaType type = st ? st->codecpar->codec_type : AVMEDIA_TYPE_UNKNOWN;
            const int64_t ticks = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if ((type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) && ticks != AV_NOPTS_VALUE) {
                const LONGLONG time = std::max<LONGLONG>(TicksToUnits(ticks, st->time_base), 0);
                const LONGLONG length = type == AVMEDIA_TYPE_VIDEO ? kLastFrameDuration : AudioDuration(st, *packet);
                end = std::max(end, time > std::numeric_limits<LONGLONG>::max() - length
                                        ? std::numeric_limits<LONGLONG>::max()
                                        : time + length);
            }
            av_packet_unref(packet.get());
        }
        return !Stopped();
    }

    // What the header says before any packet is read: a writer that never
    // finished its file left every stream's length at 0. The length the
    // library then works out spans only the streams' first times (video and
    // sound starting a few ms apart), which is no length of the file.
    bool StatesNoLength() const
    {
        bool any = false;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* st = format->streams[i];
            const AVMediaType type = st->codecpar->codec_type;
            if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
                continue;
            if (st->duration != 0)
                return false;
            any = true;
        }
        return any && (format->duration == AV_NOPTS_VALUE || format->duration <= 0);
    }

    void DescribeStreams()
    {
        streams.resize(format->nb_streams);
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            AVStream* st = format->streams[i];
            const AVCodecParameters* par = st->codecpar;
            StreamState& s = streams[i];
            s.st = st;
            MediaStreamInfo& info = s.info;
            info.number = int(i) + 1;
            info.codec = QString::fromUtf8(avcodec_get_name(par->codec_id));
            info.codecTag = par->codec_tag;
            info.bitRate = par->bit_rate;
            if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
                info.duration = TicksToUnits(st->duration, st->time_base);
            if (par->extradata && par->extradata_size > 0)
                info.extraData = QByteArray(reinterpret_cast<const char*>(par->extradata),
                                            par->extradata_size);
            info.attributes = AttributesOf(st->metadata);
            if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
                info.kind = MediaKind::video;
                info.width = par->width;
                info.height = par->height;
                if (!videoStream)
                    videoStream = info.number;
            } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
                info.kind = MediaKind::audio;
                info.sampleRate = par->sample_rate;
                info.channels = par->ch_layout.nb_channels;
                info.bitsPerSample = par->bits_per_coded_sample;
                info.blockAlign = par->block_align;
                if (!audioStream)
                    audioStream = info.number;
            } else {
                s.selected = false;
                st->discard = AVDISCARD_ALL;
            }
            infos.push_back(info);
        }
        attributes = AttributesOf(format->metadata);
        bool started = false;
        for (const StreamState& s : streams) {
            if (s.info.kind == MediaKind::other || s.st->start_time == AV_NOPTS_VALUE)
                continue;
            const LONGLONG first = TicksToUnits(s.st->start_time, s.st->time_base);
            packetStart = started ? std::min(packetStart, first) : first;
            started = true;
        }
        // A duration guessed from the bit rate is no duration: an unfinished
        // file states none.
        if (format->duration > 0 && format->duration != AV_NOPTS_VALUE
            && format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
            duration = MediaUnitsFromTicks(format->duration, 1, AV_TIME_BASE);
    }

    StreamState* StreamOf(int number)
    {
        if (number < 1 || number > int(streams.size()))
            return nullptr;
        StreamState& s = streams[size_t(number - 1)];
        return s.info.kind == MediaKind::other ? nullptr : &s;
    }

    // The stream whose positions SetRange seeks by: the selected video
    // stream, else the first selected one; -1 for none.
    int SeekIndex() const
    {
        int first = -1;
        for (size_t i = 0; i < streams.size(); ++i) {
            if (!streams[i].selected)
                continue;
            if (streams[i].info.kind == MediaKind::video)
                return int(i);
            if (first < 0)
                first = int(i);
        }
        return first;
    }

    bool SeekToBeginning(int index)
    {
        const AVStream* st = format->streams[index];
        const int64_t first = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        return av_seek_frame(format, index, first, AVSEEK_FLAG_BACKWARD) >= 0
               || av_seek_frame(format, index, first, 0) >= 0
               || av_seek_frame(format, -1, 0, AVSEEK_FLAG_BACKWARD) >= 0;
    }

    MediaStatus Seek(LONGLONG start)
    {
        const int index = SeekIndex();
        if (index < 0)
            return MediaStatus::ok;
        const AVStream* st = format->streams[index];
        const int64_t first = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        // Decoded sound interleaved before the key frame needs an earlier
        // position.
        bool decodedSound = false;
        for (const StreamState& s : streams)
            decodedSound |= s.selected && s.decoded && s.info.kind == MediaKind::audio;
        const LONGLONG from = decodedSound ? std::max<LONGLONG>(start - kSoundLead, 0) : start;
        const int64_t target = UnitsToTicks(from, st->time_base);
        fromBeginning = target <= first;
        bool sought = false;
        if (!fromBeginning)
            sought = av_seek_frame(format, index, target, AVSEEK_FLAG_BACKWARD) >= 0;
        if (!sought) {
            fromBeginning = true;
            // Nothing read since opening: already there.
            sought = !touched || SeekToBeginning(index);
        }
        if (!sought)
            return Fail(QStringLiteral("Cannot seek to %1 ms").arg(MediaUnitsToMs(start)));
        touched = true;
        keyIndex = streams[size_t(index)].info.kind == MediaKind::video ? index : -1;
        return MediaStatus::ok;
    }

    // Reads one packet into the pending list. ok, end at the end of the
    // file, failed or stopped.
    MediaStatus ReadPacket()
    {
        AvPacketPtr packet(av_packet_alloc());
        if (!packet)
            return Fail(QStringLiteral("Out of memory"));
        for (;;) {
            if (Stopped())
                return MediaStatus::stopped;
            const int result = av_read_frame(format, packet.get());
            touched = true;
            if (cursor.failed)
                return Fail(QStringLiteral("Read error: %1").arg(AvErrorText(AVERROR(EIO))));
            if (result == AVERROR_EOF)
                return MediaStatus::end;
            if (result < 0) {
                if (Stopped() || result == AVERROR_EXIT)
                    return MediaStatus::stopped;
                // An input that ends inside a packet reads as its end.
                if (avio_feof(format->pb))
                    return MediaStatus::end;
                return Fail(QStringLiteral("Read error: %1").arg(AvErrorText(result)));
            }
            const int index = packet->stream_index;
            if (index < 0 || index >= int(streams.size()) || !streams[size_t(index)].selected) {
                av_packet_unref(packet.get());
                continue;
            }
            StreamState& s = streams[size_t(index)];
            const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            const int64_t ticks = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            const LONGLONG time = ticks != AV_NOPTS_VALUE ? TicksToUnits(ticks, s.st->time_base)
                                                          : s.lastTime;
            if (keyIndex >= 0) {
                const Settled settled = Settle(index, key, time);
                if (settled == Settled::failed)
                    return Fail(QStringLiteral("Cannot seek to the beginning"));
                if (settled == Settled::drop) {
                    av_packet_unref(packet.get());
                    continue;
                }
            }
            s.lastTime = time;
            Pending p;
            p.index = index;
            p.time = time;
            p.key = key || s.info.kind == MediaKind::audio;
            if (s.info.kind == MediaKind::video) {
                // The frame before this one of its stream lasts until it.
                for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
                    if (it->index == index) {
                        if (!it->durationKnown) {
                            it->duration = time > it->time ? time - it->time : kLastFrameDuration;
                            it->durationKnown = true;
                        }
                        break;
                    }
                }
            } else {
                p.duration = AudioDuration(s.st, *packet);
                p.durationKnown = true;
            }
            p.packet = std::move(packet);
            pending.push_back(std::move(p));
            return MediaStatus::ok;
        }
    }

    enum class Settled { keep, drop, failed };

    // Finds the last key frame at or before the start after a seek, which
    // can land on an earlier one. Compressed delivery starts at that key
    // frame; decoded sound keeps what came before it, so that the block
    // playing at the start is there.
    Settled Settle(int index, bool key, LONGLONG time)
    {
        if (index != keyIndex) {
            if (!streams[size_t(index)].decoded)
                return haveKey ? Settled::keep : Settled::drop;
            return time + kSoundLead >= rangeStart ? Settled::keep : Settled::drop;
        }
        if (!haveKey) {
            if (!key)
                return Settled::drop;
            if (!fromBeginning && time > rangeStart) {
                // The seek overshot the start: read from the beginning.
                fromBeginning = true;
                pending.clear();
                return SeekToBeginning(index) ? Settled::drop : Settled::failed;
            }
            haveKey = true;
        } else if (key && time <= rangeStart) {
            // A later key frame still at or before the start.
            std::erase_if(pending, [this](const Pending& p) {
                return p.index == keyIndex || !streams[size_t(p.index)].decoded;
            });
        }
        if (time > rangeStart)
            keyIndex = -1;
        return Settled::keep;
    }

    static LONGLONG AudioDuration(const AVStream* st, const AVPacket& packet)
    {
        const AVCodecParameters* par = st->codecpar;
        if (par->block_align > 0 && par->sample_rate > 0
            && av_get_bits_per_sample(par->codec_id) > 0) {
            // PCM: bytes / block align / rate.
            const qint64 frames = packet.size / par->block_align;
            return MediaUnitsFromTicks(frames, 1, par->sample_rate);
        }
        if (packet.duration > 0)
            return TicksToUnits(packet.duration, st->time_base);
        if (par->bit_rate > 0)
            return MediaUnitsFromTicks(qint64(packet.size) * 8, 1, int(std::min<int64_t>(par->bit_rate, std::numeric_limits<int>::max())));
        return 0;
    }

    void FinishDurations()
    {
        keyIndex = -1;
        for (Pending& p : pending) {
            if (!p.durationKnown) {
                p.duration = kLastFrameDuration;
                p.durationKnown = true;
            }
        }
    }

    bool AllDone() const
    {
        bool any = false;
        for (const StreamState& s : streams) {
            if (!s.selected)
                continue;
            any = true;
            if (!s.done)
                return false;
        }
        return any;
    }

    // Applies the range to a sample with its final time and duration: true
    // when it is to be delivered.
    bool InRange(StreamState& s, const MediaSample& sample)
    {
        if (rangeEnd >= 0 && sample.time > rangeEnd) {
            s.done = true;
            return false;
        }
        if (sample.decoded && sample.time + sample.duration <= rangeStart)
            return false;
        return true;
    }

    void Process(Pending& p)
    {
        StreamState& s = streams[size_t(p.index)];
        if (!s.decoded) {
            MediaSample sample;
            sample.stream = s.info.number;
            sample.kind = s.info.kind;
            sample.time = p.time;
            sample.duration = p.duration;
            sample.cleanPoint = p.key;
            sample.data = QByteArray(reinterpret_cast<const char*>(p.packet->data), p.packet->size);
            if (InRange(s, sample))
                ready.push_back(std::move(sample));
            return;
        }
        if (rangeEnd >= 0 && p.time > rangeEnd) {
            s.done = true;
            return;
        }
        if (!OpenDecoder(s))
            return;
        p.packet->pts = p.time;
        p.packet->dts = AV_NOPTS_VALUE;
        p.packet->duration = p.duration;
        // A packet the decoder refuses is skipped; the next key frame
        // decodes again.
        if (avcodec_send_packet(s.decoder.get(), p.packet.get()) >= 0)
            Receive(s);
    }

    bool OpenDecoder(StreamState& s)
    {
        if (s.decoder)
            return true;
        if (s.decoderFailed)
            return false;
        s.decoderFailed = true;
        const AVCodec* codec = avcodec_find_decoder(s.st->codecpar->codec_id);
        if (!codec)
            return false;
        AvCodecPtr decoder(avcodec_alloc_context3(codec));
        if (!decoder || avcodec_parameters_to_context(decoder.get(), s.st->codecpar) < 0)
            return false;
        // Times travel through the decoder in stream units.
        decoder->pkt_timebase = AVRational{1, int(kMediaUnitsPerSecond)};
        decoder->thread_count = 1;
        if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
            return false;
        s.decoder = std::move(decoder);
        s.decoderFailed = false;
        return true;
    }

    void Receive(StreamState& s)
    {
        while (avcodec_receive_frame(s.decoder.get(), frame.get()) >= 0) {
            MediaSample sample;
            sample.stream = s.info.number;
            sample.kind = s.info.kind;
            sample.decoded = true;
            const int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
            sample.time = pts != AV_NOPTS_VALUE ? pts : s.lastTime;
            sample.duration = FrameDuration(s);
            // Converted only when delivered: a seek decodes many frames
            // before the one shown.
            if (sample.duration > 0 && InRange(s, sample)
                && (s.info.kind == MediaKind::video ? TakePicture(s, sample) : TakeSound(s, sample)))
                ready.push_back(std::move(sample));
            av_frame_unref(frame.get());
        }
    }

    LONGLONG FrameDuration(const StreamState& s) const
    {
        if (s.info.kind == MediaKind::video)
            return frame->pkt_duration > 0 ? frame->pkt_duration : kLastFrameDuration;
        if (frame->sample_rate <= 0 || frame->nb_samples <= 0)
            return 0;
        return MediaUnitsFromTicks(frame->nb_samples, 1, frame->sample_rate);
    }

    bool TakePicture(StreamState& s, MediaSample& sample)
    {
        if (qint64(frame->width) * frame->height > kMaxPicturePixels)
            return false;
        sample.cleanPoint = frame->key_frame != 0;
        sample.width = frame->width;
        sample.height = frame->height;
        sample.data = s.pictures.Convert(frame.get());
        return !sample.data.isEmpty();
    }

    bool TakeSound(StreamState& s, MediaSample& sample)
    {
        const int rate = frame->sample_rate;
        const int channels = frame->ch_layout.nb_channels;
        if (channels <= 0)
            return false;
        sample.cleanPoint = true;
        sample.data = s.sound.Convert(frame.get());
        if (sample.data.isEmpty())
            return false;
        const LONGLONG got = sample.data.size() / (qsizetype(channels) * 2);
        sample.duration = MediaUnitsFromTicks(got, 1, rate);
        return true;
    }

    void FlushDecoders()
    {
        flushed = true;
        for (StreamState& s : streams) {
            if (s.decoder && s.decoded && s.selected
                && avcodec_send_packet(s.decoder.get(), nullptr) >= 0)
                Receive(s);
        }
    }

    MediaStatus Next(MediaSample& sample)
    {
        if (!format)
            return Fail(QStringLiteral("No file is open"));
        for (;;) {
            if (Stopped())
                return MediaStatus::stopped;
            if (!ready.empty()) {
                sample = std::move(ready.front());
                ready.pop_front();
                return MediaStatus::ok;
            }
            if (!pending.empty() && keyIndex < 0 && (pending.front().durationKnown || endOfFile)) {
                Pending p = std::move(pending.front());
                pending.pop_front();
                if (!p.durationKnown) {
                    p.duration = kLastFrameDuration;
                    p.durationKnown = true;
                }
                Process(p);
                continue;
            }
            if (endOfFile) {
                if (flushed)
                    return MediaStatus::end;
                FlushDecoders();
                continue;
            }
            if (AllDone()) {
                endOfFile = true;
                FinishDurations();
                continue;
            }
            const MediaStatus status = ReadPacket();
            if (status == MediaStatus::end) {
                endOfFile = true;
                FinishDurations();
            } else if (status != MediaStatus::ok) {
                return status;
            } else if (pending.size() > kMaxPending) {
                // A video stream that stopped while sound goes on: its last
                // frame gets the nominal duration rather than holding back
                // every sample behind it.
                Pending& front = pending.front();
                if (!front.durationKnown) {
                    front.duration = kLastFrameDuration;
                    front.durationKnown = true;
                }
            }
        }
    }
};

MediaReader::MediaReader() : d(std::make_unique<Impl>()) {}

MediaReader::~MediaReader() = default;

MediaStatus MediaReader::Open(const QString& path, ULONGLONG offset, ULONGLONG length)
{
    auto input = std::make_unique<MediaFileInput>();
    if (const int err = input->Open(path, offset, length)) {
        d->CloseFormat();
        d->error = QStringLiteral("Cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err)));
        return MediaStatus::failed;
    }
    return Open(std::move(input));
}

MediaStatus MediaReader::Open(std::unique_ptr<MediaInput> input)
{
    d->touched = false;
    d->cursor.failed = false;
    d->fromBeginning = true;
    d->rangeStart = 0;
    d->rangeEnd = -1;
    return d->OpenInput(std::move(input));
}

void MediaReader::Close()
{
    d->CloseFormat();
}

bool MediaReader::IsOpen() const
{
    return d->format != nullptr;
}

void MediaReader::SetStopFlag(const MediaStopFlag* stop)
{
    d->stop = stop;
    if (d->format)
        d->format->interrupt_callback.opaque = const_cast<MediaStopFlag*>(stop);
}

const QString& MediaReader::GetErrorText() const
{
    return d->error;
}

const std::vector<MediaStreamInfo>& MediaReader::GetStreams() const
{
    return d->infos;
}

const MediaStreamInfo* MediaReader::GetStream(int number) const
{
    for (const MediaStreamInfo& info : d->infos) {
        if (info.number == number)
            return &info;
    }
    return nullptr;
}

int MediaReader::GetVideoStream() const
{
    return d->videoStream;
}

int MediaReader::GetAudioStream() const
{
    return d->audioStream;
}

LONGLONG MediaReader::GetDuration() const
{
    return d->duration;
}

LONGLONG MediaReader::GetPacketStart() const
{
    return d->packetStart;
}

LONGLONG MediaReader::GetPacketEnd()
{
    return d->PacketEnd();
}

const MediaAttributes& MediaReader::GetAttributes() const
{
    return d->attributes;
}

bool MediaReader::SetStreamSelected(int number, bool selected)
{
    StreamState* s = d->StreamOf(number);
    if (!s)
        return false;
    s->selected = selected;
    s->st->discard = selected ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    return true;
}

bool MediaReader::IsStreamSelected(int number) const
{
    const StreamState* s = d->StreamOf(number);
    return s && s->selected;
}

bool MediaReader::SetStreamDecoded(int number, bool decoded)
{
    StreamState* s = d->StreamOf(number);
    if (!s)
        return false;
    s->decoded = decoded;
    return true;
}

MediaStatus MediaReader::SetRange(LONGLONG start, LONGLONG length)
{
    if (!d->format)
        return d->Fail(QStringLiteral("No file is open"));
    if (d->Stopped())
        return MediaStatus::stopped;
    if (start < 0 || length < 0)
        return d->Fail(QStringLiteral("Negative range"));
    d->ResetReading();
    d->cursor.failed = false;
    d->rangeStart = start;
    d->rangeEnd = length == 0 ? -1
                  : start > std::numeric_limits<LONGLONG>::max() - length
                      ? std::numeric_limits<LONGLONG>::max()
                      : start + length;
    return d->Seek(start);
}

MediaStatus MediaReader::GetNextSample(MediaSample& sample)
{
    return d->Next(sample);
}

void MediaReader::RecyclePicture(int number, QByteArray&& picture)
{
    if (StreamState* s = d->StreamOf(number))
        s->pictures.Recycle(std::move(picture));
}

const AVCodecParameters* MediaReader::GetCodecParameters(int number) const
{
    StreamState* s = d->StreamOf(number);
    return s ? s->st->codecpar : nullptr;
}
