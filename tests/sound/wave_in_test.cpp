// WaveIn on the fake devices with a settable application clock.

#include "tests/sound/SoundTestSupport.h"

#include "platform/sound/WaveIn.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using namespace soundtest;
using vmtest::FakeSoundBackend;
using vmtest::WaitUntil;

// wave is declared last and so is destroyed first, while the fake devices, the clock, the log and
// the message receiver still exist.
class WaveInTest : public ::testing::Test
{
protected:
    // Opens on the fake in blocks of \a blockLength bytes.
    void Open(DWORD blockLength = 8)
    {
        // The default of 8 bytes is one Block of four 16-bit samples. A failed ASSERT leaves only
        // this helper; the test itself runs on.
        ASSERT_TRUE(wave.Open(&kMono8k, &messages, blockLength));
    }
    // Block \a n of four samples, each sample telling the block.
    static QByteArray Block(int n) { return Samples({std::int16_t(n), 1, 2, std::int16_t(n)}); }

    FakeSoundBackend backend;
    ClockApp clock;
    WaveLogFile log;
    BlockMessages messages;
    WaveIn wave{&backend};
};

TEST_F(WaveInTest, OpenTakesWholeWordsAndTriesTwice)
{
    EXPECT_FALSE(wave.Open(nullptr, &messages, 1024));
    EXPECT_EQ(backend.opens, 0);

    // Lengths are cut down to whole 4-byte words: 1026 becomes 1024, which is 512 frames of 16-bit
    // mono.
    ASSERT_TRUE(wave.Open(&kMono8k, &messages, 1026));
    EXPECT_EQ(wave.GetBlockLength(), 1024u);
    EXPECT_EQ(backend.last->periodFrames, 512u);
    EXPECT_EQ(wave.GetFormat().nAvgBytesPerSec, 16000u);

    backend.opens = 0;
    // One refusal is made good by the second attempt; two in a row fail the Open and reach the
    // log.
    backend.refusals = 1;
    EXPECT_TRUE(wave.Open(&kMono8k, &messages, 1024));
    EXPECT_EQ(backend.opens, 2);
    backend.refusals = 2;
    EXPECT_FALSE(wave.Open(&kMono8k, &messages, 1024));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("WaveIn::Open failed: refused")));

    // Nothing the devices take, and blocks too short to hold a word.
    const WAVEFORMATEX wide = MakePcmFormat(8000, 1, 24);
    const WAVEFORMATEX six = MakePcmFormat(8000, 6, 16);
    EXPECT_FALSE(wave.Open(&wide, &messages, 1024));
    EXPECT_FALSE(wave.Open(&six, &messages, 1024));
    EXPECT_FALSE(wave.Open(&kMono8k, &messages, 3));
    COleDateTime stamp;
    EXPECT_TRUE(wave.Get(stamp).isNull());
}

TEST(WaveInDevices, NamesMatchInTheirFirst31Characters)
{
    const QList<SoundDeviceInfo> devices{
        {QStringLiteral("hw:CARD=PCH,DEV=0"), QStringLiteral("HDA Intel PCH, ALC892 Analog")},
        {QStringLiteral("hw:CARD=Camera,DEV=0"),
         QStringLiteral("USB Camera With A Very Long Product Name")},
        {QStringLiteral("null"), QString()}};
    // All 31 characters must agree: "USB Camera With A Very Long Pro" is exactly 31 long and
    // matches, while the shorter "USB Camera" does not, although the description begins with it. A
    // name without a match opens the default device.
    const struct {
        const char* name;
        const char* opens;
    } cases[] = {
        {"hw:CARD=PCH,DEV=0", "hw:CARD=PCH,DEV=0"},
        {"HDA Intel PCH, ALC892 Analog", "hw:CARD=PCH,DEV=0"},
        // Stored names were cut to 31 characters.
        {"USB Camera With A Very Long Pro", "hw:CARD=Camera,DEV=0"},
        {"USB Camera With A Very Long Product Name, stored longer", "hw:CARD=Camera,DEV=0"},
        {"USB Camera", "default"},
        {"Line In of a card gone", "default"},
        {"", "default"},
        {"null", "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchSoundDevice(devices, QString::fromUtf8(c.name)), QString::fromUtf8(c.opens))
            << c.name;

    FakeSoundBackend backend;
    backend.captureDevices = devices;
    WaveIn wave{&backend};
    ASSERT_TRUE(wave.Open(&kMono8k, nullptr, 8, QStringLiteral("Line In of a card gone")));
    EXPECT_EQ(backend.last->device, QStringLiteral("default"));
}

TEST_F(WaveInTest, GetHandsOutReadyBlocksInOrderStampedWhenTaken)
{
    Open(10); // 8 bytes taken
    COleDateTime stamp;
    EXPECT_TRUE(wave.Get(stamp).isNull()); // nothing finished, nothing moved

    // All three blocks are finished before the first Get, so the stamps can only follow the clock
    // as set before each Get, not the time of capture.
    for (int n = 1; n <= 3; ++n)
        backend.Push(Block(n));
    ASSERT_TRUE(messages.WaitFor(3));
    // Each message names its WaveIn by address in the WPARAM.
    EXPECT_EQ(messages.sources, std::vector<WPARAM>(3, WPARAM(&wave)));

    for (int n = 1; n <= 3; ++n) {
        clock.now = double(DATE(COleDateTime(2024, 3, 5, 10, 0, n)));
        const QByteArray block = wave.Get(stamp);
        EXPECT_EQ(block, Block(n));
        EXPECT_EQ(stamp, clock.GetTime());
    }
    EXPECT_TRUE(wave.Get(stamp).isNull());
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Wave_In_CallBack 3be\r\n")));
}

TEST_F(WaveInTest, AReaderAWholeRingBehindLosesTheNewestBlocksNotItsOwn)
{
    Open();
    // The ring holds 32 blocks: of 0 to 39, the first 32 stay for the reader and the last 8 are
    // dropped.
    for (int n = 0; n < 40; ++n)
        backend.Push(Block(n));
    // The eighth drop belongs to the last block pushed, so once it is counted all 40 have been
    // dealt with.
    ASSERT_TRUE(WaitUntil([&] { return wave.GetDroppedBlocks() == 8; }));

    COleDateTime stamp;
    const QByteArray first = wave.Get(stamp);
    EXPECT_EQ(first, Block(0));
    for (int n = 1; n < 32; ++n)
        EXPECT_EQ(wave.Get(stamp), Block(n));
    EXPECT_TRUE(wave.Get(stamp).isNull());

    // The ring turns over twice more; the block taken first is a copy.
    for (int round = 0; round < 2; ++round) {
        // Numbers from 100 on differ from block 0, so an overwritten first would show in the check
        // below.
        for (int n = 0; n < 32; ++n)
            backend.Push(Block(100 + n));
        for (int n = 0; n < 32; ++n) {
            QByteArray block;
            // The capture thread may not have finished the block yet, so Get is asked again until
            // it returns one.
            ASSERT_TRUE(WaitUntil([&] { return !(block = wave.Get(stamp)).isNull(); }));
            EXPECT_EQ(block, Block(100 + n));
        }
    }
    EXPECT_EQ(first, Block(0));
    EXPECT_EQ(wave.GetDroppedBlocks(), 8);

    // A null format closes the device; by then the drops must be summed up in the log.
    wave.Open(nullptr, nullptr, 0);
    EXPECT_TRUE(log.Text().contains(
        QStringLiteral("WaveIn dropped 8 blocks: the reader was 32 blocks behind\r\n")))
        << log.Text().toStdString();
}

TEST_F(WaveInTest, OverrunsAreCountedAndCaptureGoesOn)
{
    Open();
    backend.Push(Block(1));
    // The overrun falls between two good blocks: its 123 frames are only counted, and block 2
    // still follows block 1.
    backend.PushError(-EPIPE, 123);
    backend.Push(Block(2));
    ASSERT_TRUE(messages.WaitFor(2));
    COleDateTime stamp;
    EXPECT_EQ(wave.Get(stamp), Block(1));
    EXPECT_EQ(wave.Get(stamp), Block(2));
    EXPECT_EQ(wave.GetLostFrames(), 123);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("WaveIn overrun, 123 frames lost\r\n")));
}

TEST_F(WaveInTest, ADeviceThatGoesAwayEndsCaptureLikeItsCloseNotice)
{
    Open();
    backend.Push(Block(1));
    // Block 1 is ready but untaken when the device fails, and Get still hands out nothing
    // afterwards.
    ASSERT_TRUE(messages.WaitFor(1));
    backend.PushError(-ENODEV);
    ASSERT_TRUE(WaitUntil([&] { return log.Text().contains(QStringLiteral("WaveIn device lost")); }));
    COleDateTime stamp;
    EXPECT_TRUE(wave.Get(stamp).isNull());
    // The thread has ended: more input is never read.
    backend.Push(Block(2));
    // This wait is expected to run out, so it is given a short limit.
    EXPECT_FALSE(WaitUntil([&] { return backend.InputTaken(); }, 50));
    wave.Open(nullptr, nullptr, 0);
    EXPECT_TRUE(backend.last->closed);
}

TEST_F(WaveInTest, PositionCountsMillisecondsWithTheRateInThousandsTruncated)
{
    const WAVEFORMATEX stereo = MakePcmFormat(44100, 2, 16);
    ASSERT_TRUE(wave.Open(&stereo, nullptr, 4096));
    backend.SetPosition(44100); // one second of frames, counted as 44 per ms
    // 44100 / 44 is 1002.27, truncated to 1002.
    EXPECT_EQ(wave.GetPosition(), 1002);
    // The present position becomes the zero: 88200 frames then count as 2004 ms, and 2004 less
    // 1002 leaves 1002.
    wave.ResetTime();
    EXPECT_EQ(wave.GetPosition(), 0);
    backend.SetPosition(88200);
    EXPECT_EQ(wave.GetPosition(), 1002);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("REestTime\r\n")));

    // Without a device: 0 less the position zero.
    wave.Open(nullptr, nullptr, 0);
    // The zero set by ResetTime outlives the close, so the result goes negative.
    EXPECT_EQ(wave.GetPosition(), -1002);
}

} // namespace
