// The player's engine.
//
// Frame after SetTime: the one-hour 640x480 file of bench_media as a
// segment; the time from SetTime to a random time until the reader thread
// shows the picture of that time, median and worst on the clock, beside
// the bare libavformat loop (seek back to a key frame, decode up to the
// time, convert the picture) on the same times.
//
// Play: ten seconds of the same file played at 25 frames a second (the
// sound decoded into the cache with the pictures; the play clock moves the
// time), as core time of the process per second played, beside a bare
// libavcodec loop that decodes the same packets, sound and pictures, and
// converts the pictures as the reader does, in the same run; and the
// cache's peak memory.
//
// Paint: a 1280x720 picture through the brightness table at zoom 2 into a
// 1920x1080 video area, as the player window draws it, beside a plain
// stretch of the same part of the same picture in the same run; core time
// of this thread per paint.

#include "bench/BenchMediaFiles.h"
#include "bench/BenchProcess.h"
#include "model/CVideoSegmentArray.h"
#include "platform/media/MediaReader.h"
#include "playback/VideoPlayer.h"
#include "playback/ui/VideoOutPainting.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <random>
#include <thread>

namespace {

constexpr int kRandomTimes = 40;
constexpr int kPlaySeconds = 10;
constexpr double kPlayFrom = 1234.5;
const COleDateTime kBegin(2024, 3, 3, 9, 0, 0);

COleDateTime At(double seconds)
{
    return kBegin + COleDateTimeSpan(seconds / 86400.0);
}

// The hour as a segment of camera 0 beginning at kBegin, its frames spread
// evenly over its length.
CRefPtr<CVideoSegment> HourSegment(const QString& path)
{
    CRefPtr<CVideoSegment> s(new CVideoSegment);
    s->m_avi = path;
    s->m_begin = kBegin;
    if (FAILED(s->InitReader()) || s->m_duration <= 0)
        return {};
    s->m_end = kBegin + COleDateTimeSpan(double(s->m_duration) / CVideoSegment::kUnitsPerDay);
    return s;
}

void BM_PlayerFrameAfterSetTime(benchmark::State& state)
{
    const QString path = HourFile();
    const CRefPtr<CVideoSegment> segment = path.isEmpty() ? nullptr : HourSegment(path);
    BareLoop loop;
    if (!segment || !loop.Open(path)) {
        state.SkipWithError("no hour-long file");
        return;
    }
    CVideoSegmentArray segments;
    segments.Add(segment.get());
    VideoPlayer player(0);
    player.SetVideoSegments(segments);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> when(1.0, kHourSeconds - 2);
    std::vector<double> ours, bare;
    for (auto _ : state) {
        for (int i = 0; i < kRandomTimes; ++i) {
            const double at = when(random);
            const COleDateTime t = At(at);
            const auto start = std::chrono::steady_clock::now();
            player.SetTime(t);
            // Shown: a picture at most one frame before the time.
            for (;;) {
                const CRefPtr<CVideoOutFrame> shown = player.GetCurrentFrame();
                if (shown && shown->m_Time <= t && (t - shown->m_Time).GetTotalDays() * 86400.0 < 0.05)
                    break;
                std::this_thread::yield();
            }
            ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            // The reader reads on; the bare loop gets the machine to itself.
            player.WaitSettled(60000);
            const auto bareStart = std::chrono::steady_clock::now();
            if (!loop.FrameAt(at)) {
                state.SkipWithError("no frame");
                return;
            }
            bare.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - bareStart).count());
        }
        state.SetIterationTime(Median(ours) / 1000.0);
    }
    state.counters["median ms"] = Median(ours);
    state.counters["worst ms"] = *std::max_element(ours.begin(), ours.end());
    state.counters["loop median ms"] = Median(bare);
    state.counters["loop worst ms"] = *std::max_element(bare.begin(), bare.end());
    state.counters["median/loop"] = Median(bare) > 0 ? Median(ours) / Median(bare) : 0.0;
}
BENCHMARK(BM_PlayerFrameAfterSetTime)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Decodes every packet of [from, from + seconds) of the file, the pictures
// converted to BGR; the core time of this thread.
double BareDecodeSeconds(const QString& path, double from, double seconds)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0
        || avformat_find_stream_info(format, nullptr) < 0)
        return -1;
    std::vector<AVCodecContext*> decoders(format->nb_streams, nullptr);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* par = format->streams[i]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        decoders[i] = avcodec_alloc_context3(codec);
        decoders[i]->thread_count = 1;
        avcodec_parameters_to_context(decoders[i], par);
        avcodec_open2(decoders[i], codec, nullptr);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 3);
    const double t0 = ThreadSeconds();
    av_seek_frame(format, -1, int64_t(from * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
    while (av_read_frame(format, packet) >= 0) {
        AVStream* stream = format->streams[packet->stream_index];
        const bool past = packet->pts != AV_NOPTS_VALUE && packet->pts * av_q2d(stream->time_base) > from + seconds;
        AVCodecContext* decoder = decoders[size_t(packet->stream_index)];
        if (!past && avcodec_send_packet(decoder, packet) >= 0) {
            while (avcodec_receive_frame(decoder, frame) >= 0) {
                if (decoder->codec_type == AVMEDIA_TYPE_VIDEO) {
                    sws = sws_getCachedContext(sws, kWidth, kHeight, AVPixelFormat(frame->format), kWidth,
                                               kHeight, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
                    uint8_t* planes[1] = {picture.data()};
                    const int strides[1] = {kWidth * 3};
                    sws_scale(sws, frame->data, frame->linesize, 0, kHeight, planes, strides);
                }
                av_frame_unref(frame);
            }
        }
        av_packet_unref(packet);
        if (past)
            break;
    }
    const double used = ThreadSeconds() - t0;
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    for (AVCodecContext*& decoder : decoders)
        avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return used;
}

void BM_PlayerPlay25fps(benchmark::State& state)
{
    const QString path = HourFile();
    const CRefPtr<CVideoSegment> segment = path.isEmpty() ? nullptr : HourSegment(path);
    if (!segment) {
        state.SkipWithError("no hour-long file");
        return;
    }
    CVideoSegmentArray segments;
    segments.Add(segment.get());
    double first = 0, ours = 0, bare = 0, peakBytes = 0;
    for (auto _ : state) {
        VideoPlayer player(0);
        player.SetAudioOn(false);
        player.SetVideoSegments(segments);
        player.SetTime(At(kPlayFrom));
        player.WaitSettled(60000);
        player.SetPlay(true);
        const auto start = std::chrono::steady_clock::now();
        const int ticksPerSpan = kPlaySeconds * 1000 / VideoPlayer::kTickMs;
        // The first span fills the frames kept behind, fresh memory each;
        // the second is play as it goes on once the cache has its size.
        double c0 = ProcessSeconds();
        for (int tick = 1; tick <= 2 * ticksPerSpan; ++tick) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(tick * VideoPlayer::kTickMs));
            player.OnTimer();
            double bytes = 0;
            for (const auto& f : player.GetCache().frames)
                bytes += double(f->m_nSize);
            peakBytes = std::max(peakBytes, bytes);
            if (tick == ticksPerSpan) {
                const double c1 = ProcessSeconds();
                first = (c1 - c0) / kPlaySeconds;
                c0 = c1;
            }
        }
        ours = (ProcessSeconds() - c0) / kPlaySeconds;
        player.SetPlay(false);
        player.Stop();
        bare = BareDecodeSeconds(path, kPlayFrom + kPlaySeconds, kPlaySeconds) / kPlaySeconds;
        state.SetIterationTime(ours);
    }
    state.counters["first 10 s core %"] = first * 100.0;
    state.counters["core % of a second"] = ours * 100.0;
    state.counters["loop core %"] = bare * 100.0;
    state.counters["ours/loop"] = bare > 0 ? ours / bare : 0.0;
    state.counters["cache peak MB"] = peakBytes / 1e6;
}
BENCHMARK(BM_PlayerPlay25fps)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlayerPaint(benchmark::State& state)
{
    constexpr int kW = 1280;
    constexpr int kH = 720;
    constexpr int kPaints = 200;
    QByteArray frame(kW * kH * 3, Qt::Uninitialized);
    for (int i = 0; i < frame.size(); ++i)
        frame[i] = char((i * 7 + i / (kW * 3)) & 0xFF);
    QImage target(1920, 1080, QImage::Format_RGB32);
    const QRect area(0, 0, 1920, 1080);
    PlayerLayout::View view;
    view.zoom = 3; // 2.0
    view.panX = 0.25;
    view.panY = 0.25;
    const PictureLut lut = MakePictureLut(170, 100);
    const auto* bytes = reinterpret_cast<const uchar*>(frame.constData());
    const QImage picture(bytes, kW, kH, kW * 3, QImage::Format_BGR888);
    const CRect part = PlayerLayout::SourceRect(view, kW, kH);
    const QRect source(part.left, part.top, part.Width(), part.Height());
    QImage scratch;
    double ours = 0;
    double plain = 0;
    for (auto _ : state) {
        QPainter painter(&target);
        for (int i = 0; i < kPaints; ++i) {
            double t0 = ThreadSeconds();
            DrawVideoPicture(painter, area, bytes, kW, kH, kW * 3, view, &lut, scratch);
            ours += ThreadSeconds() - t0;
            t0 = ThreadSeconds();
            painter.drawImage(area, picture, source);
            plain += ThreadSeconds() - t0;
        }
        state.SetIterationTime(ours + plain);
    }
    state.counters["paint ms"] = ours * 1000.0 / kPaints;
    state.counters["plain ms"] = plain * 1000.0 / kPaints;
    state.counters["ours/plain"] = plain > 0 ? ours / plain : 0.0;
}
BENCHMARK(BM_PlayerPaint)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunVideoBenchmarks(argc, argv);
}
