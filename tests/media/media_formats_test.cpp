// Files of other writers: AVI (MPEG-4 v3 video, PCM sound) and ASF with
// WMV7 video and WMA sound, written here with libavformat directly.

#include "tests/media/MediaTestSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <vector>

using namespace mediatest;

namespace {

// Encodes small files with libavcodec and libavformat directly and checks that MediaReader gives
// back their codecs, times, picture numbers and sound. WriteForeignFile draws each picture's
// number into its pixels, so the test can tell from a decoded picture alone which frame it got.
// Each Foreign value is one run of the test: the format and encoder ids go into the writer, and
// the two codec names are what the reader must report. Inside the writer both streams are opened
// before the header is written, and packets are drained after it.
constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kFrames = 60; // 2.4 s at 25 frames a second

// One encoder and the stream its packets go to. The codec context is freed by WriteForeignFile
// itself; the stream belongs to the format context and goes with it.
struct Encoded
{
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
};

// Writes kFrames numbered pictures at 25 frames a second and a tone in
// \a format with the given codecs.
bool WriteForeignFile(const QString& path, const char* format, AVCodecID videoCodec,
                      AVCodecID audioCodec, int rate)
{
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, format, path.toUtf8().constData()) < 0)
        return false;
    bool ok = avio_open(&out->pb, path.toUtf8().constData(), AVIO_FLAG_WRITE) >= 0;
    Encoded video, sound;
    const auto open = [&](Encoded& e, AVCodecID id, auto configure) {
        const AVCodec* codec = avcodec_find_encoder(id);
        e.codec = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!e.codec)
            return false;
        configure(e.codec, codec);
        // Such formats keep the codec's setup data in the file header, so the encoder must put it
        // in its extradata. The flag counts only if it is set before avcodec_open2.
        if (out->oformat->flags & AVFMT_GLOBALHEADER)
            e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        e.stream = avformat_new_stream(out, nullptr);
        return e.stream && avcodec_open2(e.codec, codec, nullptr) >= 0
               && avcodec_parameters_from_context(e.stream->codecpar, e.codec) >= 0;
    };
    ok = ok && open(video, videoCodec, [](AVCodecContext* c, const AVCodec*) {
        c->width = kWidth;
        c->height = kHeight;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->time_base = {1, 25};
        c->gop_size = 25;
        // With this flag the encoder holds a fixed quantiser, taken from global_quality in lambda
        // units, here quantiser 4.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 4;
    });
    // Only a wish: avformat_write_header may choose another time base for the stream, which is why
    // drain rescales each packet.
    if (ok)
        video.stream->time_base = {1, 25};
    ok = ok && open(sound, audioCodec, [rate](AVCodecContext* c, const AVCodec* codec) {
        c->sample_rate = rate;
        // The sound loop fills either 16-bit or float samples. With one channel, planar and
        // interleaved layouts are alike, and data[0] holds everything.
        c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&c->ch_layout, 1);
        c->bit_rate = 64000;
        c->time_base = {1, rate};
    });
    ok = ok && avformat_write_header(out, nullptr) >= 0;

    AVPacket* packet = av_packet_alloc();
    const auto drain = [&](Encoded& e) {
        // Ends on a negative result: the encoder wants more input, or it has given its last packet
        // after a flush.
        while (avcodec_receive_packet(e.codec, packet) >= 0) {
            // Encoder ticks become stream ticks: with a stream base of 1/1000, picture 3 at 1/25
            // goes from 3 to 120.
            av_packet_rescale_ts(packet, e.codec->time_base, e.stream->time_base);
            packet->stream_index = e.stream->index;
            // The call takes over the packet's data and leaves the packet blank, so the same one
            // serves the next round.
            ok = ok && av_interleaved_write_frame(out, packet) >= 0;
        }
    };
    AVFrame* picture = av_frame_alloc();
    AVFrame* tone = av_frame_alloc();
    SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR24, kWidth, kHeight,
                                     AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    std::vector<uint8_t> bgr(size_t(kWidth) * kHeight * 3, 60);
    // An encoder with a fixed frame size must get blocks of that size. PCM reports 0, and then 400
    // samples are used, 50 ms at 8000 Hz.
    const int toneSamples = sound.codec && sound.codec->frame_size > 0 ? sound.codec->frame_size : 400;
    // Counts samples, and sets both the time stamps and the pace. The loop compares toneWritten /
    // rate with n / 25 by cross-multiplying: at 8000 Hz the block at sample 400 waits for picture
    // 2, as 10000 is above 8000 but not above 16000.
    qint64 toneWritten = 0;
    for (int n = 0; ok && n < kFrames; ++n) {
        // Sound up to this frame's time.
        while (ok && toneWritten * 25 <= qint64(n) * rate) {
            // av_frame_unref resets these fields after each block, so they are set anew every
            // time.
            tone->format = sound.codec->sample_fmt;
            tone->nb_samples = toneSamples;
            tone->sample_rate = rate;
            av_channel_layout_default(&tone->ch_layout, 1);
            ok = av_frame_get_buffer(tone, 0) >= 0;
            for (int i = 0; ok && i < toneSamples; ++i) {
                // The phase runs on from the samples already written, so the tone has no jump
                // between blocks.
                const double value = 0.3 * std::sin(double(toneWritten + i) * 0.2);
                if (tone->format == AV_SAMPLE_FMT_S16)
                    reinterpret_cast<int16_t*>(tone->data[0])[i] = int16_t(value * 32767);
                else
                    reinterpret_cast<float*>(tone->data[0])[i] = float(value);
            }
            tone->pts = toneWritten;
            toneWritten += toneSamples;
            ok = ok && avcodec_send_frame(sound.codec, tone) >= 0;
            av_frame_unref(tone);
            drain(sound);
        }
        FrameNumberCode::Stamp(bgr.data(), kWidth, kHeight, kWidth * 3, n);
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = kWidth;
        picture->height = kHeight;
        // A new buffer for each picture, since the encoder may still hold a reference to the one
        // sent before.
        ok = ok && av_frame_get_buffer(picture, 0) >= 0;
        const uint8_t* planes[1] = {bgr.data()};
        const int strides[1] = {kWidth * 3};
        if (ok)
            sws_scale(sws, planes, strides, 0, kHeight, picture->data, picture->linesize);
        picture->pts = n;
        ok = ok && avcodec_send_frame(video.codec, picture) >= 0;
        av_frame_unref(picture);
        drain(video);
    }
    // A null frame starts the flush: packets the encoder held back come out now, and they must be
    // written before the trailer.
    avcodec_send_frame(video.codec, nullptr);
    drain(video);
    avcodec_send_frame(sound.codec, nullptr);
    drain(sound);
    ok = ok && av_write_trailer(out) >= 0;
    sws_freeContext(sws);
    av_frame_free(&picture);
    av_frame_free(&tone);
    av_packet_free(&packet);
    avcodec_free_context(&video.codec);
    avcodec_free_context(&sound.codec);
    // avformat_free_context does not close the output, so this comes first, and after the trailer
    // has been written.
    avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

struct Foreign
{
    // Used as the file's name and as the run's name in gtest, which takes only letters, digits and
    // underscores.
    const char* name;
    const char* format;
    AVCodecID video;
    AVCodecID sound;
    int rate;
    const char* videoCodec;
    const char* soundCodec;
};

class ForeignFiles : public ::testing::TestWithParam<Foreign>
{
};

} // namespace

TEST_P(ForeignFiles, ReadWithTimesNumbersAndSound)
{
    const Foreign& f = GetParam();
    const QString path = vmtest::MakeTempFolder() + u'/' + QLatin1String(f.name);
    ASSERT_TRUE(WriteForeignFile(path, f.format, f.video, f.sound, f.rate));

    MediaReader reader;
    ASSERT_EQ(reader.Open(path), MediaStatus::ok) << qPrintable(reader.GetErrorText());
    const MediaStreamInfo* video = reader.GetStream(reader.GetVideoStream());
    const MediaStreamInfo* sound = reader.GetStream(reader.GetAudioStream());
    ASSERT_TRUE(video && sound);
    EXPECT_EQ(video->codec, QLatin1String(f.videoCodec));
    EXPECT_EQ(sound->codec, QLatin1String(f.soundCodec));
    EXPECT_EQ(sound->sampleRate, f.rate);

    // Deliver is not called here, yet NumberOf needs pixels: a freshly opened reader is expected
    // to decode.
    const auto all = ReadRange(reader);
    const auto frames = OfKind(all, MediaKind::video);
    ASSERT_EQ(frames.size(), size_t(kFrames));
    // The muxer may move everything later by the sound encoder's priming.
    const LONGLONG start = frames.front().time;
    EXPECT_LT(start, 100 * kMediaUnitsPerMs);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(Ms(frames[i].time - start), qint64(i) * 40) << i;
        // A frame lasts until the next one starts, 400000 units of 100 ns or 40 ms. The last has
        // no next frame and gets the reader's fixed value.
        EXPECT_EQ(frames[i].duration, i + 1 < frames.size() ? 400000 : MediaReader::kLastFrameDuration);
        EXPECT_EQ(NumberOf(frames[i]), qint64(i));
    }
    // Decoded sound is 16-bit PCM, about as long as the pictures.
    LONGLONG heard = 0;
    for (const MediaSample& block : OfKind(all, MediaKind::audio)) {
        // Two bytes a sample and one channel: 800 bytes at 8000 Hz are 400 samples, or 500000
        // units.
        EXPECT_EQ(block.duration, MediaUnitsFromTicks(block.data.size() / 2, 1, f.rate));
        heard += block.duration;
    }
    EXPECT_NEAR(double(heard) / 1e7, kFrames / 25.0, 0.5);

    // The frame shown 1.23 s in.
    const auto later = OfKind(ReadRange(reader, start + 12300000), MediaKind::video);
    ASSERT_FALSE(later.empty());
    // 1230 ms / 40 ms is 30.75, so frame 30, shown from 1200 to 1240 ms, is the one on screen.
    EXPECT_EQ(NumberOf(later.front()), 30);
}

INSTANTIATE_TEST_SUITE_P(
    MediaFormats, ForeignFiles,
    ::testing::Values(Foreign{"avi", "avi", AV_CODEC_ID_MSMPEG4V3, AV_CODEC_ID_PCM_S16LE, 8000,
                              "msmpeg4v3", "pcm_s16le"},
                      Foreign{"wmv7", "asf", AV_CODEC_ID_WMV1, AV_CODEC_ID_WMAV2, 22050, "wmv1",
                              "wmav2"}),
    [](const testing::TestParamInfo<Foreign>& param) { return std::string(param.param.name); });
