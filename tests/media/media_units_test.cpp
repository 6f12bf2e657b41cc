// Stream-unit conversions and the frame number drawn into pictures.

#include "platform/media/FfmpegSupport.h"
#include "platform/media/MediaLibraries.h"
#include "platform/media/MediaTypes.h"
#include "platform/media/synth/FrameNumberCode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <limits>
#include <vector>

TEST(MediaUnits, TicksBecomeUnitsCutTowardZero)
{
    struct Case {
        qint64 ticks;
        int num, den;
        LONGLONG units;
    };
    const Case cases[] = {
        {1234567891, 1, 100000000, 123456789}, // 12.34567891 s: the fraction of a unit goes
        {10000, 1, 1000, 100000000},           // 10 s in milliseconds
        {-1234567891, 1, 100000000, -123456789},
        {3, 1, 30000000, 1},                   // a tenth of a unit short of 1 stays 1
        {1, 1001, 30000, 333666},
        {std::numeric_limits<qint64>::max(), 1, 1, std::numeric_limits<LONGLONG>::max()},
        {5, 1, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MediaUnitsFromTicks(c.ticks, c.num, c.den), c.units) << c.ticks << "/" << c.den;
}

TEST(MediaUnits, UnitsRoundToTheNearestMillisecond)
{
    const std::pair<LONGLONG, qint64> cases[] = {
        {0, 0}, {4999, 0}, {5000, 1}, {404000, 40}, {405000, 41}, {-4999, 0}, {-5000, -1},
    };
    for (const auto& [units, ms] : cases)
        EXPECT_EQ(MediaUnitsToMs(units), ms) << units;
}

TEST(FrameNumberCode, ReadsBackWhatItDrewAndRefusesWhatItDidNot)
{
    const int width = 160, height = 120, stride = width * 3 + 8;
    std::vector<uint8_t> picture(size_t(stride) * height, 77);
    EXPECT_EQ(FrameNumberCode::Capacity(width, height), 19);
    // Grey blocks are no number.
    EXPECT_EQ(FrameNumberCode::Read(picture.data(), width, height, stride), -1);
    for (const qint64 number : {0LL, 1LL, 499LL, 262143LL, 524287LL}) {
        FrameNumberCode::Stamp(picture.data(), width, height, stride, number);
        EXPECT_EQ(FrameNumberCode::Read(picture.data(), width, height, stride), number);
    }
    // One block turned over breaks the parity.
    std::vector<uint8_t> flipped(picture);
    for (int y = 0; y < 16; ++y) {
        for (int x = 16 * 3; x < 32 * 3; ++x)
            flipped[size_t(y) * stride + x] ^= 0xFF;
    }
    EXPECT_EQ(FrameNumberCode::Read(flipped.data(), width, height, stride), -1);
}

// A recycled picture is written again only when nobody else holds it and
// its size fits; a held copy keeps its pixels.
TEST(BgrConverter, ReusesOnlyPicturesNobodyHolds)
{
    AVFrame* frame = av_frame_alloc();
    frame->width = 16;
    frame->height = 8;
    frame->format = AV_PIX_FMT_YUV420P;
    ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
    for (int p = 0; p < 3; ++p)
        std::memset(frame->data[p], 128, size_t(frame->linesize[p]) * (p ? 4 : 8));
    BgrConverter converter;

    QByteArray first = converter.Convert(frame);
    ASSERT_EQ(first.size(), 16 * 8 * 3);
    const char* memory = first.constData();
    converter.Recycle(std::move(first));
    QByteArray again = converter.Convert(frame);
    EXPECT_EQ(again.constData(), memory);

    const QByteArray held = again;
    std::memset(frame->data[0], 235, size_t(frame->linesize[0]) * 8);
    converter.Recycle(std::move(again));
    const QByteArray next = converter.Convert(frame);
    EXPECT_NE(next.constData(), held.constData());
    EXPECT_NE(held, next);

    QByteArray spare(16 * 8 * 3, '\0');
    const char* spareMemory = spare.constData();
    converter.Recycle(std::move(spare));
    frame->width = 8; // another size never takes the spare
    const QByteArray narrow = converter.Convert(frame);
    EXPECT_EQ(narrow.size(), 8 * 8 * 3);
    EXPECT_NE(narrow.constData(), spareMemory);
    // A spare of the very size, with no room behind it for what the
    // scaler writes past a picture's end, is never written either.
    QByteArray tight(8 * 8 * 3, '\0');
    tight.squeeze();
    const char* tightMemory = tight.constData();
    converter.Recycle(std::move(tight));
    EXPECT_NE(converter.Convert(frame).constData(), tightMemory);
    av_frame_free(&frame);
}

// The library's fast converter works on groups of 16 pixels; a picture of
// another width must still be whole to its last pixel, and nothing may be
// written past it: pictures of many widths are made, kept and freed in
// turn, fresh and recycled (a write past a block breaks the heap, which
// the next free notices).
TEST(BgrConverter, PicturesOfEveryWidthAreWholeAndStayInTheirBlock)
{
    BgrConverter converter;
    for (int width = 2; width <= 66; width += 2) {
        AVFrame* frame = av_frame_alloc();
        frame->width = width;
        frame->height = 6;
        frame->format = AV_PIX_FMT_YUV420P;
        ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
        for (int p = 0; p < 3; ++p)
            std::memset(frame->data[p], 128, size_t(frame->linesize[p]) * (p ? 3 : 6));
        std::vector<QByteArray> held;
        std::vector<std::vector<char>> neighbours;
        for (int i = 0; i < 8; ++i) {
            held.push_back(converter.Convert(frame));
            neighbours.emplace_back(size_t(width) * 6 * 3, char(i));
        }
        for (int i = 0; i < 8; ++i) {
            const QByteArray& picture = held[size_t(i)];
            ASSERT_EQ(picture.size(), width * 6 * 3);
            EXPECT_EQ(neighbours[size_t(i)], std::vector<char>(size_t(width) * 6 * 3, char(i))) << width;
            // One grey to the last pixel.
            for (const char value : picture)
                ASSERT_NEAR(uchar(value), uchar(picture.at(0)), 2) << width;
        }
        for (QByteArray& picture : held)
            converter.Recycle(std::move(picture));
        held.clear();
        for (int i = 0; i < 8; ++i)
            held.push_back(converter.Convert(frame));
        av_frame_free(&frame);
    }
}

// A camera's window opens the encoder's libraries while it only shows, so
// that its first file does not wait for them; two windows may ask at once,
// and each waits for its thread when it goes.
TEST(MediaLibraries, OpenAheadOnAThreadOfTheirOwn)
{
    {
        MediaLibrariesAhead first;
        MediaLibrariesAhead second;
    }
    const char* const codec = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
    void* open = dlopen(codec, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(open, nullptr);
    if (open)
        dlclose(open);
}
