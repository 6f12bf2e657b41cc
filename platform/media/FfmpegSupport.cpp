/*
 * Turns decoded FFmpeg frames into plain byte arrays, pictures as BGR24 and sound as interleaved
 * 16-bit samples, and holds small helpers for error texts, times and stopping. Both converters
 * keep their FFmpeg context from one frame to the next and renew it when the form of the frames
 * changes, so one converter must not serve two threads at once. An empty array means that the
 * frame could not be converted.
 */
#include "platform/media/FfmpegSupport.h"

#include <algorithm>
#include <cstring>

QString AvErrorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}

int64_t UnitsToTicks(LONGLONG units, AVRational tb)
{
    // AV_ROUND_DOWN goes toward minus infinity: -1.5 ticks become -2, not -1. PASS_MINMAX lets the
    // extreme int64 values through unscaled, so AV_NOPTS_VALUE stays recognisable.
    return av_rescale_q_rnd(units, AVRational{1, int(kMediaUnitsPerSecond)}, tb,
                            AVRounding(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX));
}

int StopFlagInterrupt(void* opaque)
{
    const auto* stop = static_cast<const MediaStopFlag*>(opaque);
    return stop && stop->load(std::memory_order_relaxed) ? 1 : 0;
}

QByteArray BgrConverter::Convert(const AVFrame* frame)
{
    const int width = frame->width;
    const int height = frame->height;
    if (width <= 0 || height <= 0 || frame->format < 0
        || av_image_check_size(unsigned(width), unsigned(height), 0, nullptr) < 0)
        return {};
    // The call reuses the context it is given or frees it and makes another, so ownership is
    // released first; otherwise the old one would be freed twice.
    m_sws.reset(sws_getCachedContext(m_sws.release(), width, height,
                                     AVPixelFormat(frame->format), width, height, AV_PIX_FMT_BGR24,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!m_sws)
        return {};
    const qsizetype bytes = qsizetype(width) * height * 3;
    QByteArray picture;
    // The scaler's vector code writes whole blocks of pixels, past the end
    // of a picture whose last row does not fill one: the memory behind the
    // picture is the scaler's to spoil.
    const qsizetype room = bytes + kScalerSlack;
    // A 640x480 picture has 921600 bytes and needs a capacity of 921664. The size alone does not
    // prove the slack is there.
    const auto spare = std::find_if(m_spares.begin(), m_spares.end(), [bytes, room](const QByteArray& b) {
        return b.size() == bytes && b.capacity() >= room;
    });
    if (spare != m_spares.end()) {
        picture = std::move(*spare);
        m_spares.erase(spare);
    } else {
        picture.reserve(room);
        picture.resize(bytes);
    }
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(picture.data()), nullptr, nullptr, nullptr};
    const int strides[4] = {width * 3, 0, 0, 0};
    if (sws_scale(m_sws.get(), frame->data, frame->linesize, 0, height, planes, strides) != height)
        return {};
    return picture;
}

void BgrConverter::Recycle(QByteArray&& picture)
{
    // A picture still shared would be copied on its next write, which saves nothing.
    if (picture.isDetached() && !picture.isEmpty() && m_spares.size() < kSpares)
        m_spares.push_back(std::move(picture));
}

QByteArray S16Converter::Convert(const AVFrame* frame)
{
    const int rate = frame->sample_rate;
    const int channels = frame->ch_layout.nb_channels;
    if (channels <= 0 || rate <= 0 || frame->nb_samples <= 0 || frame->format < 0)
        return {};
    const qsizetype bytes = qsizetype(frame->nb_samples) * channels * 2;
    QByteArray data(bytes, Qt::Uninitialized);
    // Only interleaved samples match here; planar 16-bit sound has another format and goes through
    // the resampler.
    if (frame->format == AV_SAMPLE_FMT_S16) {
        std::memcpy(data.data(), frame->extended_data[0], size_t(bytes));
        return data;
    }
    if (m_swr
        && (m_format != frame->format || m_rate != rate
            || av_channel_layout_compare(&m_layout.layout, &frame->ch_layout) != 0))
        m_swr.reset();
    if (!m_swr) {
        if (av_channel_layout_copy(&m_layout.layout, &frame->ch_layout) < 0)
            return {};
        m_format = frame->format;
        m_rate = rate;
        SwrContext* swr = nullptr;
        // The layouts are only read; this FFmpeg's signature lacks the const.
        auto* layout = const_cast<AVChannelLayout*>(&frame->ch_layout);
        if (swr_alloc_set_opts2(&swr, layout, AV_SAMPLE_FMT_S16, rate, layout,
                                AVSampleFormat(frame->format), rate, 0, nullptr)
                < 0
            || swr_init(swr) < 0) {
            swr_free(&swr);
            // No valid frame has format -1.
            m_format = -1;
            return {};
        }
        m_swr.reset(swr);
    }
    auto* out = reinterpret_cast<uint8_t*>(data.data());
    // The rate stays the same, so the output needs no more room than the input's sample count.
    const int got = swr_convert(m_swr.get(), &out, frame->nb_samples,
                                const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (got <= 0)
        return {};
    data.truncate(qsizetype(got) * channels * 2);
    return data;
}
