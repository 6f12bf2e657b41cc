/*
 * Turns the packets of a capture device, a generated source or a caller's own packet source into
 * BGR pictures and 16-bit PCM. CameraInput::Open sets up the source and a decoder for its first
 * stream; Read then fills one reused packet, which ReadVideo and ReadSound pass to the decoder and
 * ReadPacket copies out undecoded. CameraDecoder also works alone on bytes handed to it, through
 * the same Private methods. The stop flag is what another thread may touch during a read: Open
 * clears it, Interrupt sets it.
 */
#include "platform/media/CameraInput.h"

#include "platform/media/FfmpegSupport.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/pixdesc.h>
}

#include <cerrno>
#include <cstring>
#include <mutex>

// The codec context with the buffers it reuses from packet to packet. A null codec means that
// nothing was opened, and the decode methods then give nothing.
struct CameraDecoder::Private
{
    AvCodecPtr codec;
    AvFramePtr frame{av_frame_alloc()};
    AvFramePtr scratch{av_frame_alloc()};
    AvPacketPtr packet{av_packet_alloc()};
    BgrConverter pictures;
    S16Converter sound;

    // Picks the default decoder for the codec id in the parameters. A missing decoder leaves the
    // codec null, so one check covers it together with failed allocations.
    bool Open(const AVCodecParameters* par)
    {
        const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
        codec.reset(decoder ? avcodec_alloc_context3(decoder) : nullptr);
        if (!codec || !frame || !scratch || !packet || avcodec_parameters_to_context(codec.get(), par) < 0)
            return false;
        // Camera pictures come one by one: no frame threads that hold
        // pictures back.
        codec->thread_count = 1;
        // A context that failed to open is dropped, because the decode methods take a codec that
        // is not null as ready.
        if (avcodec_open2(codec.get(), decoder, nullptr) < 0) {
            codec.reset();
            return false;
        }
        return true;
    }

    // Sends the packet and takes what comes out; of several frames the
    // newest is kept (a camera's decoder gives one frame a packet).
    bool Decode(const AVPacket* in)
    {
        if (!codec || avcodec_send_packet(codec.get(), in) < 0)
            return false;
        bool got = false;
        // Receiving clears the frame it is given, even when nothing more comes out. It therefore
        // goes into scratch, and the last good frame survives the call that ends the loop.
        while (avcodec_receive_frame(codec.get(), scratch.get()) >= 0) {
            // Moving a reference does not release what the target held, so an older frame is let
            // go first.
            av_frame_unref(frame.get());
            av_frame_move_ref(frame.get(), scratch.get());
            got = true;
        }
        return got;
    }

    bool Picture(const AVPacket* in, CameraPicture& picture)
    {
        if (!Decode(in))
            return false;
        picture.bgr = pictures.Convert(frame.get());
        // The size comes from the decoded frame, not from what the decoder was opened with, and
        // must be read before the unref resets the frame.
        picture.width = frame->width;
        picture.height = frame->height;
        av_frame_unref(frame.get());
        return !picture.bgr.isEmpty();
    }

    // Rate and channel count are the decoded frame's own. As with pictures, a conversion that
    // yields no bytes counts as no sound, though rate and channels are already written by then.
    bool Sound(const AVPacket* in, CameraSound& out)
    {
        if (!Decode(in))
            return false;
        out.rate = frame->sample_rate;
        out.channels = frame->ch_layout.nb_channels;
        out.pcm = sound.Convert(frame.get());
        av_frame_unref(frame.get());
        return !out.pcm.isEmpty();
    }
};

CameraDecoder::CameraDecoder() : d(std::make_unique<Private>()) {}
CameraDecoder::~CameraDecoder() = default;

// The name serves to find the codec id; Private::Open then looks up the decoder by that id. Sizes
// of zero or less, or too large for an image buffer, are refused before anything is allocated.
bool CameraDecoder::OpenVideo(const QString& codec, int width, int height, const QString& pixelFormat)
{
    const AVCodec* decoder = avcodec_find_decoder_by_name(codec.toUtf8().constData());
    if (!decoder || decoder->type != AVMEDIA_TYPE_VIDEO || width <= 0 || height <= 0
        || av_image_check_size(unsigned(width), unsigned(height), 0, nullptr) < 0)
        return false;
    AVCodecParameters* par = avcodec_parameters_alloc();
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = decoder->id;
    par->width = width;
    par->height = height;
    // -1 is FFmpeg's "no pixel format", which an unknown name gives as well.
    par->format = pixelFormat.isEmpty() ? -1 : av_get_pix_fmt(pixelFormat.toUtf8().constData());
    // Raw video carries no description of its layout, so it needs a known pixel format. Compressed
    // codecs may go without one.
    const bool ok = (decoder->id != AV_CODEC_ID_RAWVIDEO || par->format >= 0) && d->Open(par);
    avcodec_parameters_free(&par);
    return ok;
}

// Accepts 1 to 768000 Hz and 1 to 8 channels. The channels get FFmpeg's default layout for their
// number, so 2 means stereo.
bool CameraDecoder::OpenSound(const QString& codec, int rate, int channels)
{
    const AVCodec* decoder = avcodec_find_decoder_by_name(codec.toUtf8().constData());
    if (!decoder || decoder->type != AVMEDIA_TYPE_AUDIO || rate <= 0 || rate > 768000 || channels <= 0
        || channels > 8)
        return false;
    AVCodecParameters* par = avcodec_parameters_alloc();
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = decoder->id;
    par->sample_rate = rate;
    av_channel_layout_default(&par->ch_layout, channels);
    const bool ok = d->Open(par);
    avcodec_parameters_free(&par);
    return ok;
}

bool CameraDecoder::DecodeVideo(const void* data, int size, CameraPicture& picture)
{
    if (!d->codec || size <= 0)
        return false;
    // A copy with the padding the decoders read beyond the end.
    if (av_new_packet(d->packet.get(), size) < 0)
        return false;
    std::memcpy(d->packet->data, data, size_t(size));
    const bool got = d->Picture(d->packet.get(), picture);
    av_packet_unref(d->packet.get());
    return got;
}

bool CameraDecoder::DecodeSound(const void* data, int size, CameraSound& sound)
{
    // The new packet brings the same padding as in DecodeVideo; the caller's bytes are copied and
    // need not outlive the call.
    if (!d->codec || size <= 0 || av_new_packet(d->packet.get(), size) < 0)
        return false;
    std::memcpy(d->packet->data, data, size_t(size));
    const bool got = d->Sound(d->packet.get(), sound);
    av_packet_unref(d->packet.get());
    return got;
}

// An open source in one of two forms: a libavformat context, or a packet source with the context
// left null. The getters and Read test packets first to tell them apart.
struct CameraInput::Private
{
    AVFormatContext* format = nullptr;
    CameraDecoder decoder;
    AvPacketPtr packet{av_packet_alloc()};
    bool video = false;
    std::shared_ptr<CameraPacketSource> packets;

    // Closing a null context does nothing, which covers packet sources and failed openings.
    ~Private() { avformat_close_input(&format); }
};

CameraInput::CameraInput() = default;

CameraInput::~CameraInput()
{
    Close();
}

const int CameraInput::kNoDecoder = AVERROR_DECODER_NOT_FOUND;

// Closes whatever was open, then tries the request's packet source before any input format. On
// failure the object is left closed.
int CameraInput::Open(const CameraOpenRequest& request, QString* error)
{
    Close();
    static std::once_flag registered;
    std::call_once(registered, [] { avdevice_register_all(); });
    // Clears an earlier Interrupt, so that the same object can be opened again.
    m_stop.store(false);
    // Dropping the half-built state here lets every failure below return at once, without its own
    // cleanup.
    const auto fail = [&](int code, const QString& text) {
        if (error)
            *error = text;
        d.reset();
        return code;
    };
    // A packet source states its codec and size itself, so no demuxer is opened and it always
    // counts as video.
    if (request.packets) {
        d = std::make_unique<Private>();
        d->packets = request.packets;
        d->video = true;
        if (!d->packet || !d->decoder.OpenVideo(d->packets->Codec(), d->packets->Width(), d->packets->Height(),
                                                d->packets->PixelFormat()))
            return fail(kNoDecoder, QStringLiteral("No decoder for \"%1\"").arg(d->packets->Codec()));
        return 0;
    }
    const AVInputFormat* input = av_find_input_format(request.inputFormat.toUtf8().constData());
    if (!input)
        return fail(AVERROR_DEMUXER_NOT_FOUND,
                    QStringLiteral("No input \"%1\" in this build of the media libraries").arg(request.inputFormat));
    d = std::make_unique<Private>();
    d->format = avformat_alloc_context();
    if (!d->format || !d->packet)
        return fail(AVERROR(ENOMEM), QStringLiteral("Out of memory"));
    // Set before opening, so that libavformat can poll the stop flag while it opens and probes the
    // device too.
    d->format->interrupt_callback = {&StopFlagInterrupt, &m_stop};
    // A device read never blocks, so that a stalled camera cannot hold up
    // Interrupt; generated sources pace themselves.
    if (request.inputFormat != QLatin1String("lavfi"))
        d->format->flags |= AVFMT_FLAG_NONBLOCK;
    AVDictionary* options = nullptr;
    for (const auto& [name, value] : request.options)
        av_dict_set(&options, name.toUtf8().constData(), value.toUtf8().constData(), 0);
    // On failure this frees the context and nulls the pointer, so the destructor does not free it
    // again. Options the device did not take stay in the dictionary and are freed unread.
    const int opened = avformat_open_input(&d->format, request.url.toUtf8().constData(), input, &options);
    av_dict_free(&options);
    if (opened < 0)
        return fail(opened, AvErrorText(opened));
    // Probing can succeed without finding a stream, so the count is checked before streams[0] is
    // used.
    const int found = avformat_find_stream_info(d->format, nullptr);
    if (found < 0 || d->format->nb_streams < 1)
        return fail(found < 0 ? found : AVERROR_STREAM_NOT_FOUND,
                    found < 0 ? AvErrorText(found) : QStringLiteral("No stream"));
    const AVCodecParameters* par = d->format->streams[0]->codecpar;
    d->video = par->codec_type == AVMEDIA_TYPE_VIDEO;
    // Uses the demuxer's full parameters rather than a codec name, so that any extra data the
    // codec needs goes along.
    if (!d->decoder.d->Open(par))
        return fail(kNoDecoder, QStringLiteral("No decoder for \"%1\"").arg(QString::fromUtf8(avcodec_get_name(par->codec_id))));
    return 0;
}

void CameraInput::Close()
{
    d.reset();
}

bool CameraInput::IsVideo() const
{
    return d && d->video;
}

int CameraInput::GetWidth() const
{
    if (d && d->packets)
        return d->packets->Width();
    return d ? d->format->streams[0]->codecpar->width : 0;
}

int CameraInput::GetHeight() const
{
    if (d && d->packets)
        return d->packets->Height();
    return d ? d->format->streams[0]->codecpar->height : 0;
}

QString CameraInput::GetCodecName() const
{
    if (d && d->packets)
        return d->packets->Codec();
    return d ? QString::fromUtf8(avcodec_get_name(d->format->streams[0]->codecpar->codec_id)) : QString();
}

// Touches nothing but the flag, as the reading thread may be using the rest. That thread sees it
// before its next read, in the packet source's Next, or through libavformat's interrupt callback.
void CameraInput::Interrupt()
{
    m_stop.store(true);
}

// Fills the shared packet and tells how that went. The packet's bytes last until the next call,
// which releases them first.
CameraRead CameraInput::Read()
{
    if (!d)
        return CameraRead::ended;
    if (m_stop.load())
        return CameraRead::stopped;
    av_packet_unref(d->packet.get());
    if (d->packets) {
        QByteArray bytes;
        if (!d->packets->Next(bytes, m_stop))
            return CameraRead::stopped;
        // An empty packet is reported as nothing, so the caller goes on reading instead of taking
        // it for the end.
        if (bytes.isEmpty() || av_new_packet(d->packet.get(), int(bytes.size())) < 0)
            return CameraRead::nothing;
        std::memcpy(d->packet->data, bytes.constData(), size_t(bytes.size()));
        return CameraRead::data;
    }
    const int got = av_read_frame(d->format, d->packet.get());
    // The decoder belongs to stream 0, so packets of other streams are passed over.
    if (got >= 0)
        return d->packet->stream_index == 0 ? CameraRead::data : CameraRead::nothing;
    // The flag is tested before the error code, because an interrupted read may fail with a code
    // other than AVERROR_EXIT.
    if (m_stop.load() || got == AVERROR_EXIT)
        return CameraRead::stopped;
    if (got == AVERROR(EAGAIN))
        return CameraRead::again;
    // End of stream, ENODEV, EIO and the rest: the source is gone.
    return CameraRead::ended;
}

// A packet that does not decode gives nothing rather than an end, so one damaged picture does not
// stop the camera.
CameraRead CameraInput::ReadVideo(CameraPicture& picture)
{
    const CameraRead read = Read();
    if (read != CameraRead::data)
        return read;
    return d->decoder.d->Picture(d->packet.get(), picture) ? CameraRead::data : CameraRead::nothing;
}

CameraRead CameraInput::ReadSound(CameraSound& sound)
{
    const CameraRead read = Read();
    if (read != CameraRead::data)
        return read;
    return d->decoder.d->Sound(d->packet.get(), sound) ? CameraRead::data : CameraRead::nothing;
}

CameraRead CameraInput::ReadPacket(QByteArray& packet)
{
    const CameraRead read = Read();
    // Copies the bytes, so they stay valid after the next read releases the packet.
    if (read == CameraRead::data)
        packet = QByteArray(reinterpret_cast<const char*>(d->packet->data), d->packet->size);
    return read;
}
