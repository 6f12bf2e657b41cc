// Local camera cost: 640x480 MJPEG packets at 25 frames a second, as a
// webcam sends them, decoded into top-down BGR and stored in the capture
// sink (and read back), as core time per second of video (this thread),
// beside the ffmpeg command-line decoder on the same packets with one
// thread, converting to the same BGR pictures, in the same run (its core
// time from the child's resource usage, start-up included).

#include "bench/BenchProcess.h"
#include "capture/DsFilter.h"
#include "platform/media/CameraInput.h"
#include "platform/media/synth/TestPictures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFps = 25;
constexpr int kSeconds = 20;

// The test picture as a webcam's MJPEG packets.
std::vector<QByteArray> MakePackets(int count)
{
    std::vector<QByteArray> packets;
    TestPictures source;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!source.Open(kWidth, kHeight, kFps) || !encoder)
        return packets;
    encoder->width = kWidth;
    encoder->height = kHeight;
    encoder->pix_fmt = AV_PIX_FMT_YUVJ420P;
    encoder->time_base = {1, kFps};
    encoder->flags |= AV_CODEC_FLAG_QSCALE;
    encoder->global_quality = FF_QP2LAMBDA * 4;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR24, kWidth, kHeight, AV_PIX_FMT_YUVJ420P,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    frame->width = kWidth;
    frame->height = kHeight;
    frame->format = AV_PIX_FMT_YUVJ420P;
    if (avcodec_open2(encoder, codec, nullptr) >= 0 && av_frame_get_buffer(frame, 0) >= 0 && sws) {
        for (int i = 0; i < count; ++i) {
            const QByteArray picture = source.Next();
            const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(picture.constData())};
            const int strides[1] = {kWidth * 3};
            if (picture.isEmpty() || av_frame_make_writable(frame) < 0)
                break;
            sws_scale(sws, planes, strides, 0, kHeight, frame->data, frame->linesize);
            frame->pts = i;
            if (avcodec_send_frame(encoder, frame) < 0)
                break;
            while (avcodec_receive_packet(encoder, packet) >= 0) {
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

void BM_CameraMjpeg640x480(benchmark::State& state)
{
    QTemporaryDir folder;
    const std::vector<QByteArray> packets = MakePackets(kSeconds * kFps);
    const QString stream = folder.filePath(QStringLiteral("camera.mjpeg"));
    {
        QFile file(stream);
        if (packets.size() != size_t(kSeconds * kFps) || !file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("no test packets");
            return;
        }
        for (const QByteArray& packet : packets)
            file.write(packet);
    }
    double oursSeconds = 0, ffmpegSeconds = 0;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        CameraDecoder decoder;
        DsFilter sink(nullptr, 0, false);
        bool ok = decoder.OpenVideo(QStringLiteral("mjpeg"), kWidth, kHeight);
        COleDateTime stamp;
        for (const QByteArray& packet : packets) {
            CameraPicture picture;
            ok = ok && decoder.DecodeVideo(packet.constData(), int(packet.size()), picture);
            if (!ok)
                break;
            sink.ReceiveVideo(std::move(picture.bgr), picture.width, picture.height);
            benchmark::DoNotOptimize(sink.Get(stamp));
        }
        const double spent = ThreadSeconds() - t0;
        const double child = RunForCoreTime({"ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-filter_threads",
                                             "1", "-f", "mjpeg", "-r", "25", "-i", stream.toStdString(), "-pix_fmt",
                                             "bgr24", "-c:v", "rawvideo", "-f", "null", "-"});
        if (!ok || child < 0) {
            state.SkipWithError(ok ? "ffmpeg failed" : "decoding failed");
            return;
        }
        state.SetIterationTime(spent);
        oursSeconds += spent;
        ffmpegSeconds += child;
    }
    const double video = double(kSeconds) * double(state.iterations());
    SetCoreCounters(state, "ours", "ffmpeg", oursSeconds, ffmpegSeconds, video);
}
BENCHMARK(BM_CameraMjpeg640x480)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
