/*
 * Encodes pictures from a synthetic source to MJPEG in memory, so that a benchmark can feed a
 * decoder without a camera. One call opens the source and the encoder, converts each BGR picture
 * to planar YUV and copies the finished packets, in order, into byte arrays. A failure shows only
 * in the result, which is then empty or shorter than asked, so a caller has to compare its size
 * with the count.
 */
#pragma once
// A webcam's MJPEG packets of the test picture, made once for the camera
// benchmarks.

#include "platform/media/synth/TestPictures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <QByteArray>

#include <vector>

// \a count packets of the test picture.
inline std::vector<QByteArray> MakeMjpegPackets(int width, int height, int fps, int count)
{
    std::vector<QByteArray> packets;
    TestPictures source;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!source.Open(width, height, fps) || !encoder)
        return packets;
    encoder->width = width;
    encoder->height = height;
    encoder->pix_fmt = AV_PIX_FMT_YUVJ420P;
    encoder->time_base = {1, fps};
    // With this flag the encoder keeps a fixed quality, read from global_quality in lambda units;
    // FF_QP2LAMBDA converts the quantiser 4 to them.
    encoder->flags |= AV_CODEC_FLAG_QSCALE;
    encoder->global_quality = FF_QP2LAMBDA * 4;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUVJ420P,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUVJ420P;
    if (avcodec_open2(encoder, codec, nullptr) >= 0 && av_frame_get_buffer(frame, 0) >= 0 && sws) {
        for (int i = 0; i < count; ++i) {
            const QByteArray picture = source.Next();
            const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(picture.constData())};
            const int strides[1] = {width * 3};
            // The encoder may still hold the last picture's buffer; this gives the frame a buffer
            // of its own before sws_scale overwrites it.
            if (picture.isEmpty() || av_frame_make_writable(frame) < 0)
                break;
            sws_scale(sws, planes, strides, 0, height, frame->data, frame->linesize);
            frame->pts = i;
            if (avcodec_send_frame(encoder, frame) < 0)
                break;
            while (avcodec_receive_packet(encoder, packet) >= 0) {
                // The byte array copies the data, which the unref below may release.
                packets.emplace_back(reinterpret_cast<const char*>(packet->data), packet->size);
                av_packet_unref(packet);
            }
        }
    }
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    return packets;
}
