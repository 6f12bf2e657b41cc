// The capture sink's frame ring: stamps, the under-run rule, frames of the
// wrong size or length, and frames that stay intact once handed out.

#include "capture/DsFilter.h"
#include "tests/capture/CameraTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Feeds small made-up pictures into a DsFilter with ReceiveVideo and takes them back with Get,
// oldest first, until a null array says that none is left. Each picture is filled with one byte
// value, so its first byte tells which frame came out.
QByteArray Picture(int width, int height, char fill)
{
    return QByteArray(qsizetype(width) * height * 3, fill);
}

TEST(CaptureSink, UnderRunSkipsToTheFrame32BehindTheNewest)
{
    cameratest::CameraLogFile log;
    cameratest::Messages owner;
    DsFilter sink(&owner, 0, false);
    COleDateTime stamp;
    EXPECT_TRUE(sink.Get(stamp).isNull());
    // Nothing is read meanwhile, so the first Get finds 40 frames waiting and skips to frame 40 -
    // 32 = 8. The other 31 then follow one by one.
    for (int i = 0; i < 40; ++i)
        sink.ReceiveVideo(Picture(4, 2, char(i)), 4, 2);
    EXPECT_EQ(sink.GetFormat(), (FrameFormat{4, 2}));
    const QByteArray first = sink.Get(stamp);
    ASSERT_EQ(first.size(), 24);
    EXPECT_EQ(first[0], char(8));
    EXPECT_TRUE(log.Text().contains("DsFilter::Get - Video Camera UnderRun 40 0\r\n"));
    COleDateTime previous = stamp;
    for (int i = 9; i < 40; ++i) {
        const QByteArray frame = sink.Get(stamp);
        ASSERT_FALSE(frame.isNull());
        EXPECT_EQ(frame[0], char(i));
        // Frames received in quick succession may share a stamp, so equal ones are accepted.
        EXPECT_GE(stamp, previous);
        previous = stamp;
    }
    EXPECT_TRUE(sink.Get(stamp).isNull());
    owner.Pump();
    // The owner gets a message for each received frame, even for the eight that the reader
    // skipped.
    EXPECT_EQ(owner.counts[WM_CAMERA_FRAME], 40);
}

TEST(CaptureSink, ShortFramesAndOtherSizes)
{
    cameratest::CameraLogFile log;
    DsFilter sink(nullptr, 0, false);
    COleDateTime stamp;
    sink.ReceiveVideo(Picture(4, 2, 'a'), 4, 2);
    // Shorter than its size: what it holds, then black.
    sink.ReceiveVideo(QByteArray(5, 'b'), 4, 2);
    // Another size than the stream's first: dropped.
    sink.ReceiveVideo(Picture(2, 2, 'c'), 2, 2);
    // A width of zero is ignored without counting as a dropped frame, so the count below stays at
    // 1.
    sink.ReceiveVideo(Picture(4, 2, 'd'), 0, 2);
    EXPECT_EQ(sink.Get(stamp), Picture(4, 2, 'a'));
    const QByteArray shortFrame = sink.Get(stamp);
    EXPECT_EQ(shortFrame, QByteArray(5, 'b') + QByteArray(19, '\0'));
    EXPECT_TRUE(sink.Get(stamp).isNull());
    EXPECT_EQ(sink.GetDroppedFrames(), 1);
    EXPECT_EQ(sink.GetFormat(), (FrameFormat{4, 2}));
    EXPECT_TRUE(log.Text().contains("a frame of 2x2 dropped, the stream's are 4x2"));
}

TEST(CaptureSink, AFrameHandedOutStaysIntactWhileTheRingLaps)
{
    DsFilter sink(nullptr, 0, false);
    COleDateTime stamp;
    sink.ReceiveVideo(Picture(4, 2, 'x'), 4, 2);
    const QByteArray kept = sink.Get(stamp);
    // Several laps pass while the array is held; if Get handed out memory that the ring writes
    // again, its bytes would change.
    for (int i = 0; i < 3 * DsFilter::kFrames; ++i)
        sink.ReceiveVideo(Picture(4, 2, char(i)), 4, 2);
    EXPECT_EQ(kept, Picture(4, 2, 'x'));
}

} // namespace
