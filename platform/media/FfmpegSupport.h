#pragma once
// FFmpeg's headers and the small helpers this folder's sources share. Kept
// out of the public headers, so that only this library sees FFmpeg.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/media/MediaTypes.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

/// FFmpeg's text for an AVERROR code.
QString AvErrorText(int error);

/// \a units in ticks of \a tb, rounded down.
int64_t UnitsToTicks(LONGLONG units, AVRational tb);
/// \a ticks of \a tb in stream units, truncated toward zero.
inline LONGLONG TicksToUnits(int64_t ticks, AVRational tb)
{
    return MediaUnitsFromTicks(ticks, tb.num, tb.den);
}

struct AvPacketFree { void operator()(AVPacket* p) const { av_packet_free(&p); } };
struct AvFrameFree { void operator()(AVFrame* f) const { av_frame_free(&f); } };
struct AvCodecFree { void operator()(AVCodecContext* c) const { avcodec_free_context(&c); } };
struct SwsFree { void operator()(SwsContext* c) const { sws_freeContext(c); } };
struct SwrFree { void operator()(SwrContext* c) const { swr_free(&c); } };
/// A custom I/O context with its buffer.
struct AvIoFree
{
    void operator()(AVIOContext* io) const
    {
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

using AvPacketPtr = std::unique_ptr<AVPacket, AvPacketFree>;
using AvFramePtr = std::unique_ptr<AVFrame, AvFrameFree>;
using AvCodecPtr = std::unique_ptr<AVCodecContext, AvCodecFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
using AvIoPtr = std::unique_ptr<AVIOContext, AvIoFree>;

/// An owned channel layout.
struct ChannelLayout
{
    AVChannelLayout layout{};

    ChannelLayout() = default;
    ChannelLayout(ChannelLayout&& other) noexcept : layout(other.layout) { other.layout = {}; }
    ChannelLayout& operator=(ChannelLayout&& other) noexcept
    {
        std::swap(layout, other.layout);
        return *this;
    }
    ~ChannelLayout() { av_channel_layout_uninit(&layout); }
};

/// The interrupt callback of a format context: true once \a opaque, a
/// MediaStopFlag (or null), is set.
int StopFlagInterrupt(void* opaque);

/// Converts decoded pictures of any format and size to top-down BGR24.
class BgrConverter
{
public:
    /// A picture of frame's size; empty when the frame cannot be converted.
    QByteArray Convert(const AVFrame* frame);
    /// Offers a picture nobody else holds for the next Convert of its size:
    /// memory written before is far cheaper to write again than new memory.
    void Recycle(QByteArray&& picture);

private:
    static constexpr size_t kSpares = 4;
    static constexpr qsizetype kScalerSlack = 64;
    SwsPtr m_sws;
    std::vector<QByteArray> m_spares;
};

/// Converts decoded sound of any sample format to interleaved 16-bit PCM of
/// its own rate and channels; a converter is made again when the form of
/// the sound changes.
class S16Converter
{
public:
    /// The frame's samples; empty when the frame cannot be converted.
    QByteArray Convert(const AVFrame* frame);

private:
    SwrPtr m_swr;
    ChannelLayout m_layout;
    int m_format = -1;
    int m_rate = 0;
};
