#pragma once
// What the video benchmarks share: the generated 640x480 test video at 25
// frames a second with sound, its one-hour file written once into
// $VM_BENCH_DATA (default: the temporary folder; about 200 MB), the bare
// libavformat loop that finds the frame shown at a time, and main.

#include "platform/media/synth/TestMediaMaker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFps = 25;
constexpr double kHourSeconds = 3600;

// The generated test video of \a seconds: numbered pictures and 8 kHz sound.
inline TestMediaPlan BenchMediaPlan(double seconds)
{
    TestMediaPlan plan;
    plan.seconds = seconds;
    plan.width = kWidth;
    plan.height = kHeight;
    plan.fps = kFps;
    plan.soundRate = 8000;
    return plan;
}

inline QString HourFile()
{
    QString folder = qEnvironmentVariable("VM_BENCH_DATA");
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/velmora-bench-media");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/hour-640x480.wmv");
    const QString done = path + QStringLiteral(".done");
    if (QFile::exists(done))
        return path;
    std::fprintf(stderr, "writing %s (a few minutes, once) ...\n", qPrintable(path));
    TestMediaMaker maker;
    if (maker.Make(path, BenchMediaPlan(kHourSeconds)) != MediaStatus::ok) {
        std::fprintf(stderr, "%s\n", qPrintable(maker.GetErrorText()));
        return {};
    }
    QFile(done).open(QIODevice::WriteOnly);
    return path;
}

// The bare loop: seek back to a key frame, decode to the frame shown at the
// time, convert it.
class BareLoop
{
public:
    ~BareLoop()
    {
        sws_freeContext(m_sws);
        av_frame_free(&m_frame);
        av_frame_free(&m_shown);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_decoder);
        avformat_close_input(&m_format);
    }

    bool Open(const QString& path)
    {
        if (avformat_open_input(&m_format, path.toUtf8().constData(), nullptr, nullptr) < 0
            || avformat_find_stream_info(m_format, nullptr) < 0)
            return false;
        m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (m_stream < 0)
            return false;
        for (unsigned i = 0; i < m_format->nb_streams; ++i)
            m_format->streams[i]->discard = int(i) == m_stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        const AVCodecParameters* par = m_format->streams[m_stream]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        m_decoder = avcodec_alloc_context3(codec);
        m_decoder->thread_count = 1;
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        m_shown = av_frame_alloc();
        m_picture.resize(size_t(kWidth) * kHeight * 3);
        return avcodec_parameters_to_context(m_decoder, par) >= 0
               && avcodec_open2(m_decoder, codec, nullptr) >= 0;
    }

    bool FrameAt(double seconds)
    {
        const AVRational tb = m_format->streams[m_stream]->time_base;
        const int64_t target = int64_t(seconds / av_q2d(tb));
        if (av_seek_frame(m_format, m_stream, target, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        avcodec_flush_buffers(m_decoder);
        av_frame_unref(m_shown);
        bool past = false;
        while (!past && av_read_frame(m_format, m_packet) >= 0) {
            if (m_packet->stream_index == m_stream && avcodec_send_packet(m_decoder, m_packet) >= 0) {
                while (!past && avcodec_receive_frame(m_decoder, m_frame) >= 0) {
                    past = m_frame->pts > target;
                    if (!past)
                        av_frame_move_ref(m_shown, m_frame);
                    av_frame_unref(m_frame);
                }
            }
            av_packet_unref(m_packet);
        }
        if (!m_shown->data[0])
            return false;
        m_sws = sws_getCachedContext(m_sws, kWidth, kHeight, AVPixelFormat(m_shown->format), kWidth,
                                     kHeight, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        uint8_t* planes[1] = {m_picture.data()};
        const int strides[1] = {kWidth * 3};
        sws_scale(m_sws, m_shown->data, m_shown->linesize, 0, kHeight, planes, strides);
        return true;
    }

private:
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_decoder = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    AVFrame* m_shown = nullptr;
    SwsContext* m_sws = nullptr;
    std::vector<uint8_t> m_picture;
    int m_stream = -1;
};

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

/// The main of a video benchmark, with FFmpeg's own messages for errors only.
/// Benchmarks that draw text into pictures need fonts: they pass
/// QGuiApplication, which runs offscreen unless told otherwise.
template <class Application = QCoreApplication>
int RunVideoBenchmarks(int argc, char** argv)
{
    if (!std::is_same_v<Application, QCoreApplication> && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace
