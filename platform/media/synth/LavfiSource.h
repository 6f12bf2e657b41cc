#pragma once
// One of FFmpeg's generated sources (a lavfi graph such as "testsrc=...")
// through libavdevice's lavfi input, decoded frame by frame.

#include "platform/media/FfmpegSupport.h"

#include <QString>

class LavfiSource
{
public:
    LavfiSource() = default;
    ~LavfiSource();
    LavfiSource(const LavfiSource&) = delete;
    LavfiSource& operator=(const LavfiSource&) = delete;

    bool Open(const QString& graph);
    /// The next decoded frame into \a frame; false at the end or on an
    /// error.
    bool Next(AVFrame* frame);

private:
    AVFormatContext* m_format = nullptr;
    AvCodecPtr m_decoder;
    AvPacketPtr m_packet;
};
