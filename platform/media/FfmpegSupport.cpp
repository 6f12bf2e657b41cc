#include "platform/media/FfmpegSupport.h"

QString AvErrorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}

int64_t UnitsToTicks(LONGLONG units, AVRational tb)
{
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
    m_sws.reset(sws_getCachedContext(m_sws.release(), width, height,
                                     AVPixelFormat(frame->format), width, height, AV_PIX_FMT_BGR24,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!m_sws)
        return {};
    QByteArray picture(qsizetype(width) * height * 3, Qt::Uninitialized);
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(picture.data()), nullptr, nullptr, nullptr};
    const int strides[4] = {width * 3, 0, 0, 0};
    if (sws_scale(m_sws.get(), frame->data, frame->linesize, 0, height, planes, strides) != height)
        return {};
    return picture;
}
