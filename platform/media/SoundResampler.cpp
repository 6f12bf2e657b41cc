/*
 * Feeds 16-bit interleaved PCM through a libswresample context that Open sets up. Convert and
 * Flush both go through Impl::Run, which sizes the buffer, converts and trims the result; a null
 * input makes it drain the converter instead. A failed Open leaves no context, so both then return
 * empty arrays.
 */
#include "platform/media/SoundResampler.h"

#include "platform/media/FfmpegSupport.h"

struct SoundResampler::Impl
{
    SwrPtr swr;
    int inRate = 0;
    int inChannels = 0;
    int outRate = 0;
    int outChannels = 0;

    // Runs the converter on \a frames sample frames at \a in (null: drain).
    QByteArray Run(const uint8_t* in, int frames)
    {
        if (!swr)
            return {};
        // An upper bound that counts samples held back from earlier calls; the buffer is cut
        // afterwards to what swr_convert reports, and an error becomes an empty array.
        const int64_t room = swr_get_out_samples(swr.get(), frames);
        if (room <= 0)
            return {};
        QByteArray out(qsizetype(room) * outChannels * 2, Qt::Uninitialized);
        auto* target = reinterpret_cast<uint8_t*>(out.data());
        const uint8_t* source = in;
        const int got = swr_convert(swr.get(), &target, int(room), in ? &source : nullptr, frames);
        out.truncate(got > 0 ? qsizetype(got) * outChannels * 2 : 0);
        return out;
    }
};

SoundResampler::SoundResampler() : d(std::make_unique<Impl>()) {}

SoundResampler::~SoundResampler() = default;

bool SoundResampler::Open(int inRate, int inChannels, int outRate, int outChannels)
{
    d->swr.reset();
    if (inRate < 1 || outRate < 1 || inChannels < 1 || outChannels < 1 || inChannels > 8
        || outChannels > 8)
        return false;
    ChannelLayout in;
    ChannelLayout out;
    av_channel_layout_default(&in.layout, inChannels);
    av_channel_layout_default(&out.layout, outChannels);
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &out.layout, AV_SAMPLE_FMT_S16, outRate, &in.layout,
                            AV_SAMPLE_FMT_S16, inRate, 0, nullptr)
            < 0
        || swr_init(swr) < 0) {
        swr_free(&swr);
        return false;
    }
    d->swr.reset(swr);
    d->inRate = inRate;
    d->inChannels = inChannels;
    d->outRate = outRate;
    d->outChannels = outChannels;
    return true;
}

QByteArray SoundResampler::Convert(const QByteArray& pcm)
{
    // The channel count is 0 until an Open succeeds, so this also guards the division below.
    if (!d->swr)
        return {};
    // Two bytes per sample: 10 bytes of stereo give 10 / 4 = 2 frames.
    const int frames = int(std::min<qsizetype>(pcm.size() / (d->inChannels * 2), INT_MAX / 16));
    if (frames <= 0)
        return {};
    return d->Run(reinterpret_cast<const uint8_t*>(pcm.constData()), frames);
}

QByteArray SoundResampler::Flush()
{
    return d->Run(nullptr, 0);
}
