// SoundLoopPlayer: a buffer played a given number of times, then its end.

#include "tests/sound/SoundTestSupport.h"

#include "platform/sound/SoundLoopPlayer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>

namespace {

using namespace soundtest;
using vmtest::FakeSoundBackend;
using vmtest::WaitUntil;

// A frame is 4 bytes, two 16-bit samples, so the positions set below, which count frames, are half
// the sample counts given to Ramp.
const WAVEFORMATEX kStereo48k = MakePcmFormat(48000, 2, 16);

// The end reports, from the player's thread.
struct Ends {
    // Held for each access to numbers, since the handler runs on the player's thread while the
    // test reads from its own.
    std::mutex mutex;
    std::vector<ULONGLONG> numbers;

    // The handler keeps a pointer to this object, so a playing must be over before its Ends goes
    // away.
    SoundLoopPlayer::EndHandler Handler()
    {
        return [this](ULONGLONG number) {
            std::lock_guard lock(mutex);
            numbers.push_back(number);
        };
    }
    std::vector<ULONGLONG> Get()
    {
        // The copy is made under the lock, so the caller can compare it after the lock is
        // released.
        std::lock_guard lock(mutex);
        return numbers;
    }
};

TEST(SoundLoopPlayer, PlaysTheLoopsAndReportsTheEndOnceTheyHavePlayed)
{
    FakeSoundBackend backend;
    SoundLoopPlayer player(&backend);
    Ends ends;
    const QByteArray period = Ramp(0, 8); // 4 stereo frames
    const ULONGLONG number = player.Start(QStringLiteral("hw:0"), kStereo48k, period, 3, ends.Handler());
    ASSERT_NE(number, 0u);
    EXPECT_EQ(backend.last->device, QStringLiteral("hw:0"));
    ASSERT_TRUE(WaitUntil([&] { return backend.Output() == period + period + period; }));

    // All 12 frames are written by now, but loops count by what has been heard: position 8 with
    // loops of 4 frames makes 2, and the end must wait for 12.
    backend.SetPosition(8);
    ASSERT_TRUE(WaitUntil([&] { return player.GetLoopsPlayed() == 2; }));
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_TRUE(ends.Get().empty());

    backend.SetPosition(12);
    ASSERT_TRUE(WaitUntil([&] { return !ends.Get().empty(); }));
    EXPECT_EQ(ends.Get(), std::vector<ULONGLONG>{number});
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.GetLoopsPlayed(), 3);
}

TEST(SoundLoopPlayer, AStoppedPlayingReportsNothingAndANewOneHasANewNumber)
{
    FakeSoundBackend backend;
    SoundLoopPlayer player(&backend);
    Ends ends;
    const QByteArray period = Ramp(0, 8);
    // A thousand loops keep the first playing from ending by itself, so the second Start is what
    // cuts it short.
    const ULONGLONG first = player.Start(QStringLiteral("a"), kStereo48k, period, 1000, ends.Handler());
    const ULONGLONG second = player.Start(QStringLiteral("a"), kStereo48k, period, 1, ends.Handler());
    EXPECT_GT(second, first);
    backend.SetPosition(4);
    ASSERT_TRUE(WaitUntil([&] { return !ends.Get().empty(); }));
    player.Stop();
    EXPECT_EQ(ends.Get(), std::vector<ULONGLONG>{second});

    QString error;
    // A single refusal is enough to fail Start, which returns 0 and hands back the backend's text.
    backend.refusals = 1;
    EXPECT_EQ(player.Start(QStringLiteral("a"), kStereo48k, period, 1, ends.Handler(), &error), 0u);
    EXPECT_EQ(error, QStringLiteral("refused"));
    EXPECT_EQ(player.Start(QStringLiteral("a"), kStereo48k, QByteArray(), 1, ends.Handler()), 0u);
    EXPECT_FALSE(player.IsPlaying());
}

TEST(SoundLoopPlayer, ADeviceThatGoesAwayEndsThePlaying)
{
    FakeSoundBackend backend;
    WaveLogFile log;
    SoundLoopPlayer player(&backend);
    Ends ends;
    // With no room to write, the three loops are still unwritten when the error comes, so the end
    // seen below is due to the loss.
    backend.writeRoom = 0;
    ASSERT_NE(player.Start(QStringLiteral("a"), kStereo48k, Ramp(0, 8), 3, ends.Handler()), 0u);
    backend.FailWrite(-EIO);
    ASSERT_TRUE(WaitUntil([&] { return !ends.Get().empty(); }));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("SoundLoopPlayer device lost")));
}

TEST(SoundLoopPlayer, ThreeLoopsOnAlsasNullDeviceEnd)
{
    // Without a backend argument the player goes to ALSA itself, whose null device discards what
    // it is given.
    SoundLoopPlayer player;
    Ends ends;
    QString error;
    const ULONGLONG number = player.Start(QStringLiteral("null"), kStereo48k, Ramp(0, 9600), 3,
                                          ends.Handler(), &error);
    ASSERT_NE(number, 0u) << error.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !ends.Get().empty(); }));
    EXPECT_EQ(ends.Get(), std::vector<ULONGLONG>{number});
    EXPECT_EQ(player.GetLoopsPlayed(), 3);
}

} // namespace
