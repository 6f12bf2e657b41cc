// WaveOut on the fake devices: queueing, gain, the time being heard.

#include "tests/sound/SoundTestSupport.h"

#include "platform/sound/WaveOut.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>

namespace {

using namespace soundtest;
using vmtest::FakeSoundBackend;
using vmtest::WaitUntil;

COleDateTime At(int second)
{
    return COleDateTime(2024, 3, 5, 10, 0, second);
}

// Seconds from \a earlier to \a later.
double SecondsAfter(const COleDateTime& later, const COleDateTime& earlier)
{
    // m_dt counts days, and a day has 86400 seconds.
    return (later.m_dt - earlier.m_dt) * 86400.0;
}

class WaveOutTest : public ::testing::Test
{
protected:
    void Open(double speed = 1.0) { ASSERT_TRUE(wave.Open(&kMono8k, speed)); }
    // Feeds \a frames frames stamped \a time and waits until the device has them.
    void Feed(int frames, const COleDateTime& time)
    {
        const QByteArray samples = Ramp(0, frames);
        // The output grows over the whole test, so the wait is for this block's bytes on top of
        // what was there.
        const qsizetype before = backend.Output().size();
        wave.Feed(samples.constData(), DWORD(samples.size()), &time);
        ASSERT_TRUE(WaitUntil([&] { return backend.Output().size() == before + samples.size(); }));
    }

    FakeSoundBackend backend;
    WaveLogFile log;
    WaveOut wave{&backend};
};

TEST(WaveOutSamples, GainScalesAndClipsAndNearUnityCopies)
{
    // Doubling takes 20000 to 40000 and -20000 to -40000, clipped to 32767 and -32767, so the
    // lower limit is not -32768. At 1.005 the samples stay as they are, where scaling would give
    // 20100.
    const QByteArray in = Samples({20000, -20000, 100, -101, 0});
    const struct {
        double factor;
        std::vector<std::int16_t> out;
    } cases[] = {
        {2.0, {32767, -32767, 200, -202, 0}},
        {1.005, {20000, -20000, 100, -101, 0}},
        {0.5, {10000, -10000, 50, -50, 0}}, // truncated toward zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(Values(ScaleSamples(in.constData(), DWORD(in.size()), 16, c.factor)), c.out)
            << c.factor;
    // 8-bit samples are unsigned around 0x80: 0xFF is +127, doubled and clipped back to 0xFF; 0x00
    // is -128, clipped to -127, which is 0x01; 0x90 is +16 and becomes +32, or 0xA0.
    const QByteArray bytes("\x80\xFF\x00\x90", 4);
    EXPECT_EQ(ScaleSamples(bytes.constData(), 4, 8, 2.0), QByteArray("\x80\xFF\x01\xA0", 4));
}

TEST_F(WaveOutTest, VolumeAttenuatesUpToFullAndGainsAboveIt)
{
    Open();
    // Above 0xFFFF the excess sets a gain, with another 0xFFFF standing for 96 dB. 48 dB is half
    // of that, 32767.5, and the read-back drops the fraction: 0xFFFF + 32767 is 0x17FFE. Larger
    // volumes are held at 0x1FFFE.
    const struct {
        DWORD volume;
        DWORD readBack;
        std::int16_t from20000;
    } cases[] = {
        {0x8000, 0x8000, 10000},   // attenuation 0x8000 / 0xFFFF
        {0xFFFF, 0xFFFF, 20000},   // full volume, no gain
        {0x17FFF, 0x17FFE, 32767}, // 48 dB, read back truncated
        {0x1FFFE, 0x1FFFE, 32767}, // 96 dB
        {0xFFFFFFFF, 0x1FFFE, 32767},
    };
    for (const auto& c : cases) {
        wave.SetVolume(c.volume);
        EXPECT_EQ(wave.GetVolume(), c.readBack) << c.volume;
        const qsizetype before = backend.Output().size();
        const QByteArray sample = Samples({20000});
        wave.Feed(sample.constData(), 2);
        ASSERT_TRUE(WaitUntil([&] { return backend.Output().size() == before + 2; }));
        EXPECT_EQ(Values(backend.Output().mid(before)), std::vector<std::int16_t>{c.from20000})
            << c.volume;
    }
}

TEST_F(WaveOutTest, OpenAtHalfSpeedRunsTheDeviceAtHalfTheRate)
{
    const WAVEFORMATEX cd = MakePcmFormat(44100, 2, 16);
    EXPECT_FALSE(wave.HasFormat(cd));
    ASSERT_TRUE(wave.Open(&cd, 0.5));
    EXPECT_EQ(backend.last->format.nSamplesPerSec, 22050u);
    EXPECT_EQ(backend.last->format.nAvgBytesPerSec, 88200u);
    // HasFormat answers for the format asked for, not the slowed one at the device: 44100 Hz
    // matches although the device runs at 22050.
    EXPECT_TRUE(wave.HasFormat(cd));
    EXPECT_FALSE(wave.HasFormat(MakePcmFormat(48000, 2, 16)));
    EXPECT_FALSE(wave.HasFormat(MakePcmFormat(44100, 1, 16)));
    EXPECT_FALSE(wave.Open(nullptr));
    EXPECT_FALSE(wave.HasFormat(cd));
}

TEST_F(WaveOutTest, AFeedWith32PendingIsDropped)
{
    Open();
    // Nothing has played while the position is 0, so the 33rd feed finds 32 blocks pending and is
    // turned away.
    for (int n = 0; n < 33; ++n)
        wave.Feed(Ramp(0, 4).constData(), 8);
    EXPECT_EQ(wave.GetFedBlocks(), 32);
    EXPECT_EQ(wave.GetDroppedBlocks(), 1);
    EXPECT_EQ(wave.GetPendingBlocks(), 32);
    ASSERT_TRUE(WaitUntil([&] { return backend.Output().size() == 32 * 8; }));

    // The device has all 256 bytes, but a block stays pending until it has been played; 4 frames
    // free one place.
    backend.SetPosition(4); // the first block has played
    ASSERT_TRUE(WaitUntil([&] { return wave.GetPendingBlocks() == 31; }));
    wave.Feed(Ramp(0, 4).constData(), 8);
    EXPECT_EQ(wave.GetFedBlocks(), 33);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("WaveIn::Feed of 8 bytes, 32 blocks\t at 0:00:00.000\r\n")))
        << log.Text().toStdString();
}

TEST_F(WaveOutTest, TimeFollowsThePlayedPositionThroughTheBlocks)
{
    EXPECT_EQ(wave.GetTime(), COleDateTime()); // no device
    Open();
    EXPECT_EQ(wave.GetTime(), COleDateTime()); // nothing fed

    Feed(4000, At(10)); // half a second each
    Feed(4000, At(20));
    // The stamps jump from 10.5 s to 20 s, so a time merely counted on from the first block would
    // be wrong. Position 4000 already belongs to the second block, at its start; 5000 is 1000
    // frames into it, 0.125 s.
    const struct {
        LONGLONG position;
        COleDateTime base;
        double seconds;
    } cases[] = {
        {0, At(10), 0.0},
        {2000, At(10), 0.25},
        {4000, At(20), 0.0},
        {5000, At(20), 0.125},
    };
    for (const auto& c : cases) {
        backend.SetPosition(c.position);
        EXPECT_NEAR(SecondsAfter(wave.GetTime(), c.base), c.seconds, 1e-6) << c.position;
    }
    EXPECT_TRUE(wave.IsPlaying());
    backend.SetPosition(8000);
    ASSERT_TRUE(WaitUntil([&] { return !wave.IsPlaying(); }));
    EXPECT_NEAR(SecondsAfter(wave.GetTime(), At(20)), 0.5, 1e-6); // the end of the last block
    EXPECT_TRUE(log.Text().contains(QStringLiteral("GetTime 10:00:20.125\r\n"))) << log.Text().toStdString();
}

TEST_F(WaveOutTest, AtOneAndAHalfSpeedTheTimeRunsOneAndAHalfSecondsASecond)
{
    // A speed of 1.5 turns 8000 Hz into 12000 at the device, so every 12000 frames heard are 1.5 s
    // of media.
    Open(1.5);
    EXPECT_EQ(backend.last->format.nSamplesPerSec, 12000u);
    Feed(24000, At(10)); // 3 s of media, 2 s at the device
    for (int second = 0; second <= 2; ++second) {
        backend.SetPosition(12000 * second);
        EXPECT_NEAR(SecondsAfter(wave.GetTime(), At(10)), 1.5 * second, 1e-6) << second;
    }
}

TEST_F(WaveOutTest, FlushDropsWhatIsPendingAndCountsAgainFromNought)
{
    Open();
    Feed(4000, At(10));
    Feed(4000, At(20));
    backend.SetPosition(1000);
    wave.Flush();
    EXPECT_FALSE(wave.IsPlaying());
    EXPECT_EQ(backend.last->drops, 1);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("\x81WaveOut FLASH\r\n")));

    Feed(4000, At(30)); // the device's position started again at 0
    // 400 frames at 8000 Hz are 0.05 s into the new block; the 1000 frames played before the flush
    // must not count.
    backend.SetPosition(400);
    EXPECT_NEAR(SecondsAfter(wave.GetTime(), At(30)), 0.05, 1e-6);
}

TEST_F(WaveOutTest, UnderrunsWithBlocksWaitingAreLoggedAndTheNaturalEndIsNot)
{
    Open();
    {
        // The playback thread uses the fake device too, so its fields are changed under the
        // device's mutex.
        std::lock_guard lock(backend.last->mutex);
        // Room for 100 frames, 200 bytes, leaves 900 frames of the block waiting when the underrun
        // strikes.
        backend.last->writeRoom = 100;
    }
    wave.Feed(Ramp(0, 1000).constData(), 2000);
    ASSERT_TRUE(WaitUntil([&] { return backend.Output().size() == 200; }));
    backend.FailWrite(-EPIPE, 50);
    {
        std::lock_guard lock(backend.last->mutex);
        backend.last->writeRoom = -1;
        // The room was changed by writing the field directly, so a writer waiting for it has to be
        // woken by hand.
        backend.last->changed.notify_all();
    }
    ASSERT_TRUE(WaitUntil([&] { return backend.Output().size() == 2000; }));
    // The samples arrive complete and in order, with none lost or doubled by the recovery.
    EXPECT_EQ(backend.Output(), Ramp(0, 1000));

    // Ran dry after its last block, then fed again: no fault.
    backend.FailWrite(-EPIPE, 4000);
    wave.Feed(Ramp(0, 10).constData(), 20);
    ASSERT_TRUE(WaitUntil([&] { return backend.Output().size() == 2020; }));
    const QString text = log.Text();
    EXPECT_TRUE(text.contains(QStringLiteral("WaveOut underrun, 50 frames of silence\r\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("4000 frames"))) << text.toStdString();
}

TEST_F(WaveOutTest, ADeviceThatGoesAwayEndsPlaybackAsFinished)
{
    Open();
    backend.FailWrite(-ENODEV);
    wave.Feed(Ramp(0, 100).constData(), 200, nullptr);
    // The block was never played, but a lost device counts as finished, so waiting for the end
    // does not hang.
    ASSERT_TRUE(WaitUntil([&] { return !wave.IsPlaying(); }));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("WaveOut device lost: No such device\r\n")));
    // A feed after the loss must not leave the player looking busy for ever.
    wave.Feed(Ramp(0, 100).constData(), 200, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return !wave.IsPlaying(); }));
    EXPECT_FALSE(wave.Open(nullptr));
    EXPECT_TRUE(backend.last->closed);
}

} // namespace
