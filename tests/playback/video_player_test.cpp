// The player's engine on generated segments: which picture shows at which
// time, the cache around the requested time, the sound handed to the
// output, and the time model with a hand-driven clock and fake sound.

#include "playback/VideoPlayer.h"

#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "model/CVideoSegmentArray.h"
#include "platform/media/MediaReader.h"
#include "tests/playback/PlayerTestSupport.h"
#include "tests/support/FakeSoundBackend.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

using namespace playertest;

namespace {

// Counts of the cache's pictures at or before, and after, \a r.
struct Counts {
    int behind = 0;
    int ahead = 0;
};
Counts CountPictures(const VideoPlayer::CacheView& cache, const COleDateTime& r)
{
    Counts c;
    for (const auto& f : cache.frames) {
        if (!f->m_bAudio)
            ++(f->m_Time > r ? c.ahead : c.behind);
    }
    return c;
}

const CVideoOutFrame* FirstPicture(const VideoPlayer::CacheView& cache)
{
    for (const auto& f : cache.frames) {
        if (!f->m_bAudio)
            return f.get();
    }
    return nullptr;
}

// Moves the player to \a t and waits for its reader.
void MoveTo(VideoPlayer& player, const COleDateTime& t)
{
    player.SetTime(t);
    ASSERT_TRUE(player.WaitSettled());
}

// What a player's window receives.
class Window final : public CMessageReceiver<QObject>
{
public:
    Window()
    {
        m_messages.On(WM_VIDEOOUT_SHOWFRAME, [this](const AppMessageEvent& e) {
            shown.emplace_back(e.payload<CVideoOutFrame>());
            return 0;
        });
        m_messages.On(WM_VIDEOOUT_EXCEPTION, [this](const AppMessageEvent&) {
            ++exceptions;
            return 0;
        });
    }
    std::vector<CRefPtr<CVideoOutFrame>> shown;
    int exceptions = 0;
};

} // namespace

TEST(VideoPlayer, ShowsTheLastPictureTakenAtOrBeforeTheRequestedTime)
{
    const CRefPtr<CVideoSegment> s = MakeSegment(QStringLiteral("a.wmv"), 2, 8000, kStart);
    struct Case {
        double ms;       // from the segment's begin
        qint64 picture;  // -1: none
    };
    const Case cases[] = {
        {-500, -1},  // before the first segment: nothing shows
        {439, 10},
        {440.5, 11},
        {2500, -1},  // after the end
    };
    // Exactly a picture's time, the first and the last included.
    for (const qint64 k : {0, 10, 49}) {
        VideoPlayer player(0);
        player.SetTime(FrameTime(*s, k));
        player.SetVideoSegments(Array({s.get()}));
        ASSERT_TRUE(player.WaitSettled());
        EXPECT_EQ(Number(player.GetCurrentFrame().get()), k);
    }
    for (const Case& c : cases) {
        VideoPlayer player(0);
        player.SetTime(AtMs(kStart, c.ms));
        player.SetVideoSegments(Array({s.get()}));
        ASSERT_TRUE(player.WaitSettled());
        EXPECT_EQ(Number(player.GetCurrentFrame().get()), c.picture) << c.ms;
        if (c.ms < 0) {
            EXPECT_TRUE(player.GetCache().frames.empty()) << "nothing is read before the first segment";
        }
    }
}

// A writer that measured its length to the unit, a hair short of the whole
// millisecond its last picture was stored at: a line at the segment's end,
// or at that picture, shows it, with the frame-time filter on or off.
TEST(VideoPlayer, TheLastPictureShowsAtTheEndOfASegmentWhoseLengthFallsAHairShort)
{
    const CRefPtr<CVideoSegment> s = MakeSegment(QStringLiteral("a.wmv"), 4, 0, kStart);
    const qint64 last = qint64(s->m_frame_times.size()) - 1;
    s->m_ref_length = s->m_recorded_length = s->m_frame_times.back() - 4;
    s->m_end = AtMs(kStart, double(s->m_ref_length) / kMediaUnitsPerMs);
    s->SmoothFrameTimes();
    const auto restore = qScopeGuard([] { CVideoSegment::SetFrameTimeFilter(true); });
    for (const bool filter : {false, true}) {
        CVideoSegment::SetFrameTimeFilter(filter);
        for (const COleDateTime& t : {s->m_end, FrameTime(*s, last)}) {
            VideoPlayer player(0);
            player.SetTime(t);
            player.SetVideoSegments(Array({s.get()}));
            ASSERT_TRUE(player.WaitSettled());
            EXPECT_EQ(Number(player.GetCurrentFrame().get()), last) << "filter " << filter;
        }
    }
}

TEST(VideoPlayer, TheFirstPictureAfterASeekShowsAtOnceEvenWhenLater)
{
    // A latency puts the first picture 100 ms after the segment's begin.
    const CRefPtr<CVideoSegment> s = MakeSegment(QStringLiteral("a.wmv"), 1, 0, kStart);
    s->m_VideoLatency = 100;
    VideoPlayer player(0);
    player.SetTime(AtMs(kStart, 50));
    player.SetVideoSegments(Array({s.get()}));
    ASSERT_TRUE(player.WaitSettled());
    const CRefPtr<CVideoOutFrame> shown = player.GetCurrentFrame();
    EXPECT_EQ(Number(shown.get()), 0);
    ASSERT_TRUE(shown);
    EXPECT_GT(shown->m_Time, player.GetRequestedTime());
}

TEST(VideoPlayer, TheCacheHoldsAHundredFiftyOneAheadAndTwoHundredBehind)
{
    const CRefPtr<CVideoSegment> s = MakeSegment(QStringLiteral("long.wmv"), 16, 8000, kStart);
    VideoPlayer player(0);
    player.SetTime(kStart);
    player.SetVideoSegments(Array({s.get()}));
    ASSERT_TRUE(player.WaitSettled());
    // With 150 ahead one more is read; with 151 reading stops.
    Counts c = CountPictures(player.GetCache(), kStart);
    EXPECT_EQ(c.behind, 1);
    EXPECT_EQ(c.ahead, 151);

    // A step forward inside the cache costs no seek: the front stays.
    MoveTo(player, FrameTime(*s, 150));
    VideoPlayer::CacheView cache = player.GetCache();
    EXPECT_EQ(Number(FirstPicture(cache)), 0);
    c = CountPictures(cache, FrameTime(*s, 150));
    EXPECT_EQ(c.behind, 151);
    EXPECT_EQ(c.ahead, 151);

    // The sound cursor placed at the current time keeps its block through
    // the trimming below.
    char buffer[64];
    COleDateTime time;
    WAVEFORMATEX format;
    ASSERT_GT(player.CopyAudio(buffer, sizeof buffer, time, format), 0);
    cache = player.GetCache();
    ASSERT_GT(cache.audioFrame, 0);
    const CVideoOutFrame* block = cache.frames[size_t(cache.audioFrame)].get();

    // 301 at or before: the front pictures go with the sound before them.
    MoveTo(player, FrameTime(*s, 300));
    cache = player.GetCache();
    c = CountPictures(cache, FrameTime(*s, 300));
    EXPECT_EQ(c.behind, 200);
    EXPECT_EQ(Number(FirstPicture(cache)), 101);
    EXPECT_EQ(Number(player.GetCurrentFrame().get()), 300);
    for (const auto& f : cache.frames)
        EXPECT_GE(MsBetween(FrameTime(*s, 100), f->m_Time), 0.0) << "a block before picture 100 stayed";
    ASSERT_GE(cache.audioFrame, 0);
    EXPECT_EQ(cache.frames[size_t(cache.audioFrame)].get(), block);
}

TEST(VideoPlayer, ASegmentsEndReadsOnIntoTheNextWithoutClearingTheCache)
{
    const CRefPtr<CVideoSegment> a = MakeSegment(QStringLiteral("a.wmv"), 2, 8000, kStart, 0);
    const CRefPtr<CVideoSegment> b =
        MakeSegment(QStringLiteral("b.wmv"), 2, 8000, AtMs(a->m_end, 1000), 1);
    VideoPlayer player(0);
    player.SetTime(kStart);
    player.SetVideoSegments(Array({a.get(), b.get()}));
    ASSERT_TRUE(player.WaitSettled());
    const VideoPlayer::CacheView cache = player.GetCache();
    EXPECT_EQ(CountPictures(cache, a->m_end).behind, 50);
    EXPECT_EQ(CountPictures(cache, a->m_end).ahead, 50);
    EXPECT_EQ(FirstPicture(cache)->m_pSegment.get(), a.get());
    EXPECT_EQ(cache.frames.back()->m_pSegment.get(), b.get());
    EXPECT_EQ(player.GetPassCount(), 1) << "the last segment's end waits for a new time";
}

TEST(VideoPlayer, TwoQuickRequestsWhileReadingGiveOneExtraPass)
{
    const CRefPtr<CVideoSegment> s = MakeSegment(QStringLiteral("a.wmv"), 4, 0, kStart);
    VideoPlayer player(0);
    std::promise<void> reading, release;
    std::shared_future<void> released = release.get_future().share();
    bool first = true;
    player.SetReadHook([&] {
        if (std::exchange(first, false)) {
            reading.set_value();
            released.wait();
        }
    });
    player.SetTime(kStart);
    player.SetVideoSegments(Array({s.get()}));
    reading.get_future().wait();
    player.SetRequestedTime(FrameTime(*s, 1));
    player.SetRequestedTime(FrameTime(*s, 2));
    release.set_value();
    ASSERT_TRUE(player.WaitSettled());
    EXPECT_EQ(player.GetPassCount(), 2);
    EXPECT_EQ(Number(player.GetCurrentFrame().get()), 2);
}

TEST(VideoPlayer, CopyAudioPlacesTheCursorAtTheBlockAlignedByteOfTheTime)
{
    // 11025 Hz mono: 441-sample blocks of 40 ms.
    const CRefPtr<CVideoSegment> s = MakeSegment(QStringLiteral("a.wmv"), 2, 11025, kStart);
    VideoPlayer player(0);
    player.SetVideoSegments(Array({s.get()}));
    MoveTo(player, AtMs(kStart, 410.3));
    const VideoPlayer::CacheView cache = player.GetCache();
    const CVideoOutFrame* block = nullptr;
    for (const auto& f : cache.frames) {
        if (f->m_bAudio && f->m_Time <= player.GetRequestedTime())
            block = f.get();
    }
    ASSERT_TRUE(block);
    const double into = MsBetween(block->m_Time, player.GetRequestedTime());
    const qint64 offset = qint64(11025 * into / 1000.0) * 2; // whole samples of 2 bytes

    QByteArray buffer(int(VideoPlayer::kSoundPerTick), '\0');
    COleDateTime time;
    WAVEFORMATEX format;
    const qint64 count = player.CopyAudio(buffer.data(), buffer.size(), time, format);
    ASSERT_GT(count, 0);
    EXPECT_EQ(format.nSamplesPerSec, 11025u);
    EXPECT_EQ(format.nChannels, 1);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_NEAR(MsBetween(block->m_Time, time), double(offset / 2) * 1000.0 / 11025, 1e-3);
    EXPECT_EQ(buffer.left(int(block->m_nSize - offset)), block->m_data.mid(offset));
}

TEST(VideoPlayer, CopyAudioHoldsBackAndDrainsASegmentToItsLastByte)
{
    const CRefPtr<CVideoSegment> a = MakeSegment(QStringLiteral("a.wmv"), 2, 8000, kStart, 0);
    const CRefPtr<CVideoSegment> b =
        MakeSegment(QStringLiteral("b.wmv"), 2, 11025, AtMs(a->m_end, 1000), 1);
    VideoPlayer player(0);
    player.SetVideoSegments(Array({a.get(), b.get()}));
    QByteArray buffer(int(VideoPlayer::kSoundPerTick), '\0');
    COleDateTime time;
    WAVEFORMATEX format;
    const auto soundEnd = [](const CVideoSegment& s) {
        // The sound runs a block past the last picture.
        return AtMs(s.m_end, 40);
    };

    struct Case {
        const CVideoSegment* segment;
        double msBeforeSoundEnd;
        bool copies;
    };
    const Case cases[] = {
        {b.get(), 250, false}, // 0.3 s or less in the last segment: held back
        {b.get(), 270, false},
        {b.get(), 400, true},  // a little more: all of it
        {a.get(), 250, true},  // a segment change in view: drained
    };
    for (const Case& c : cases) {
        MoveTo(player, AtMs(soundEnd(*c.segment), -c.msBeforeSoundEnd));
        const qint64 count = player.CopyAudio(buffer.data(), buffer.size(), time, format);
        if (!c.copies) {
            EXPECT_EQ(count, 0) << c.msBeforeSoundEnd;
            continue;
        }
        const int rate = c.segment->m_audio_format.sampleRate;
        EXPECT_EQ(format.nSamplesPerSec, DWORD(rate));
        // Everything up to the segment's last byte, and no more.
        EXPECT_NEAR(MsBetween(time, soundEnd(*c.segment)), double(count / 2) * 1000.0 / rate, 0.2)
            << c.msBeforeSoundEnd;
        if (c.segment == a.get()) {
            // The next call brings the next segment in its own format.
            EXPECT_GT(player.CopyAudio(buffer.data(), buffer.size(), time, format), 0);
            EXPECT_EQ(format.nSamplesPerSec, 11025u);
            EXPECT_EQ(time, b->SampleTimeToDate(0, true));
        }
    }
}

namespace {

// A player on two segments with a gap, a hand-driven clock and fake sound.
struct PlayFixture : ::testing::Test {
    void SetUp() override
    {
        a = MakeSegment(QStringLiteral("a.wmv"), 2, 8000, kStart, 0);
        b = MakeSegment(QStringLiteral("b.wmv"), 2, 8000, AtMs(a->m_end, 1000), 1);
        player = std::make_unique<VideoPlayer>(0, &sound, &clock);
        player->SetVideoSegments(Array({a.get(), b.get()}));
    }

    // The picture the rule asks for at \a t: the segment and number of the
    // last one at or before it, none in a gap or outside.
    std::pair<const CVideoSegment*, qint64> Expected(const COleDateTime& t) const
    {
        for (const CVideoSegment* s : {a.get(), b.get()}) {
            if (t < s->m_begin || t > s->m_end)
                continue;
            qint64 k = 0;
            while (k + 1 < qint64(s->m_frame_times.size()) && FrameTime(*s, k + 1) <= t)
                ++k;
            return {s, k};
        }
        return {nullptr, -1};
    }

    vmtest::FakeSoundBackend sound;
    ManualPlayClock clock;
    CRefPtr<CVideoSegment> a, b;
    std::unique_ptr<VideoPlayer> player;
};

} // namespace

TEST_F(PlayFixture, SoundlessPlayShowsThePictureOfEveryTickOverTheGapToTheEnd)
{
    for (const double speed : {0.5, 1.0, 2.0}) {
        for (const double fromMs : {0.0, 2500.0}) { // from the begin, and from within the gap
            player->SetAudioOn(false);
            player->SetSpeed(speed);
            MoveTo(*player, AtMs(kStart, fromMs));
            player->OnPlayCommand();
            ASSERT_TRUE(player->IsPlaying());
            bool sawGap = false, sawB = false;
            for (int tick = 0; tick < 1000 && player->IsPlaying(); ++tick) {
                clock.Advance(VideoPlayer::kTickMs);
                player->OnTimer();
                ASSERT_TRUE(player->WaitSettled());
                const COleDateTime r = player->GetRequestedTime();
                const auto [segment, number] = Expected(r);
                const CRefPtr<CVideoOutFrame> shown = player->GetCurrentFrame();
                ASSERT_EQ(shown ? shown->m_pSegment.get() : nullptr, segment) << speed << " " << tick;
                ASSERT_EQ(Number(shown.get()), number) << speed << " " << tick;
                sawGap = sawGap || (r > a->m_end && r < b->m_begin);
                sawB = sawB || segment == b.get();
                if (r > a->m_end && r <= b->m_begin) {
                    EXPECT_EQ(r, b->m_begin) << "play jumps over the gap";
                }
            }
            EXPECT_FALSE(player->IsPlaying()) << "play stops after the last segment";
            EXPECT_GT(player->GetRequestedTime(), b->m_end);
            EXPECT_TRUE(sawB);
            EXPECT_FALSE(sawGap);
            // Stopped at the end: the play command only clears the wish.
            EXPECT_TRUE(player->IsPlayWanted());
            player->OnPlayCommand();
            EXPECT_FALSE(player->IsPlaying());
            EXPECT_FALSE(player->IsPlayWanted());
        }
    }
}

TEST_F(PlayFixture, GetTimeFollowsThePlayClockTimesTheSpeedAndHoldsWhilePaused)
{
    player->SetAudioOn(false);
    const COleDateTime from = AtMs(kStart, 100);
    MoveTo(*player, from);
    clock.Advance(1000);
    EXPECT_EQ(player->GetTime(), from) << "paused";
    for (const double speed : {0.5, 2.0}) {
        player->SetSpeed(speed);
        player->SetTime(from);
        player->SetPlay(true);
        clock.Advance(600);
        EXPECT_NEAR(MsBetween(from, player->GetTime()), 600 * speed, 1e-3) << speed;
        player->SetPlay(false);
    }
}

TEST_F(PlayFixture, WithSoundTheTimeIsTheSoundBeingHeardAtTheSpeedOfTheOpen)
{
    for (const double speed : {0.5, 2.0}) {
        player->SetSpeed(speed);
        MoveTo(*player, AtMs(kStart, 200));
        player->SetPlay(true);
        player->OnTimer();
        ASSERT_TRUE(player->GetWaveOut().IsPlaying());
        ASSERT_TRUE(sound.last);
        EXPECT_EQ(sound.last->format.nSamplesPerSec, DWORD(8000 * speed)) << "opened at rate x speed";
        // Half a second of the device's frames is half a second x speed of sound.
        sound.SetPosition(LONGLONG(8000 * speed / 2));
        EXPECT_NEAR(MsBetween(AtMs(kStart, 200), player->GetTime()), 500 * speed, 0.2) << speed;
        player->OnTimer();
        EXPECT_NEAR(MsBetween(AtMs(kStart, 200), player->GetRequestedTime()), 500 * speed, 0.2)
            << "the sound being heard sets the requested time";
        player->SetPlay(false);
        EXPECT_FALSE(player->GetWaveOut().IsPlaying());
    }
}

TEST_F(PlayFixture, AnOutputThatDoesNotOpenSwitchesSoundOffAndPlayGoesOnByTheClock)
{
    sound.refusals = 1;
    MoveTo(*player, AtMs(kStart, 200));
    player->SetPlay(true);
    player->OnTimer();
    EXPECT_FALSE(player->IsAudioOn());
    EXPECT_TRUE(player->IsPlaying());
    clock.Advance(VideoPlayer::kTickMs);
    player->OnTimer();
    EXPECT_NEAR(MsBetween(AtMs(kStart, 200), player->GetRequestedTime()), 40, 1e-3);
}

TEST(VideoPlayer, StopInterruptsAReadAndJoins)
{
    const CRefPtr<CVideoSegment> s =
        MakeSegment(QStringLiteral("big.wmv"), 8, 0, kStart, 0, 640, 480);
    VideoPlayer player(0);
    std::atomic<int> read{0};
    player.SetReadHook([&] {
        ++read;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    player.SetTime(kStart);
    player.SetVideoSegments(Array({s.get()}));
    ASSERT_TRUE(vmtest::WaitUntil([&] { return read.load() >= 5; }));
    const auto before = std::chrono::steady_clock::now();
    player.Stop();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - before).count();
    EXPECT_LT(read.load(), 150) << "the stop came while reading";
    // Far below the 4 s after which a late stop is logged.
    EXPECT_LT(ms, 2000);
    std::printf("stop took %lld ms\n", static_cast<long long>(ms));
    // The segment's reader works on for others after the stop.
    s->Seek(kStart);
    MediaSample sample;
    EXPECT_EQ(s->GetReader()->GetNextSample(sample), MediaStatus::ok);
}

TEST(VideoPlayer, AFailedPassIsReportedOnceAndPicturesComeAsCountedReferences)
{
    const CRefPtr<CVideoSegment> s = MakeSegment(QStringLiteral("a.wmv"), 2, 0, kStart);
    Window window;
    {
        VideoPlayer player(0);
        player.SetWindow(&window);
        std::atomic<int> throws{2};
        player.SetReadHook([&] {
            if (throws.fetch_sub(1) > 0)
                throw std::runtime_error("bad sample");
        });
        player.SetTime(AtMs(kStart, 400));
        player.SetVideoSegments(Array({s.get()}));
        ASSERT_TRUE(player.WaitSettled());
        player.SetTime(AtMs(kStart, 800)); // fails again
        ASSERT_TRUE(player.WaitSettled());
        player.SetTime(FrameTime(*s, 30)); // reads
        ASSERT_TRUE(player.WaitSettled());
        EXPECT_EQ(Number(player.GetCurrentFrame().get()), 30);
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window.exceptions, 1);
    ASSERT_FALSE(window.shown.empty());
    // The player is gone; the picture it sent lives on in the message.
    EXPECT_EQ(Number(window.shown.back().get()), 30);
    EXPECT_EQ(window.shown.back()->GetRefCount(), 1);
}

TEST(VideoPlayer, TakesOnlyItsCamerasSegmentsAndRestartsOnANewList)
{
    const CRefPtr<CVideoSegment> other = MakeSegment(QStringLiteral("a.wmv"), 1, 0, kStart, 0);
    const CRefPtr<CVideoSegment> own = MakeSegment(QStringLiteral("b.wmv"), 1, 0, kStart, 1);
    own->m_camera_number = 1;
    VideoPlayer player(1);
    player.SetTime(FrameTime(*own, 5));
    player.SetVideoSegments(Array({other.get(), own.get()}));
    ASSERT_TRUE(player.WaitSettled());
    EXPECT_EQ(player.GetCurrentFrame()->m_pSegment.get(), own.get());
    EXPECT_EQ(own->m_prev, nullptr);
    EXPECT_EQ(own->m_next, nullptr);

    // A new list ends the old thread and reads from the new one.
    const CRefPtr<CVideoSegment> later = MakeSegment(QStringLiteral("c.wmv"), 1, 0, AtMs(own->m_end, 500), 2);
    later->m_camera_number = 1;
    player.SetVideoSegments(Array({own.get(), later.get()}));
    EXPECT_EQ(own->m_next, later.get());
    EXPECT_EQ(later->m_prev, own.get());
    MoveTo(player, FrameTime(*later, 7));
    EXPECT_EQ(player.GetCurrentFrame()->m_pSegment.get(), later.get());
    EXPECT_EQ(Number(player.GetCurrentFrame().get()), 7);
}

namespace {

// The fake device behind \a out plays \a ms of what was written to it, at
// its rate; when it has played everything, the output's thread is waited
// for until it saw that.
void PlayDevice(vmtest::FakeSoundBackend& sound, WaveOut& out, int ms)
{
    if (!sound.last)
        return;
    bool dry = false;
    {
        std::lock_guard lock(sound.last->mutex);
        const WAVEFORMATEX& format = sound.last->format;
        const LONGLONG written = sound.last->output.size() / std::max<WORD>(format.nBlockAlign, 1);
        sound.last->position =
            std::min(written, sound.last->position + LONGLONG(format.nSamplesPerSec) * ms / 1000);
        dry = sound.last->position == written;
        sound.last->changed.notify_all();
    }
    if (dry) {
        ASSERT_TRUE(vmtest::WaitUntil([&] { return !out.IsPlaying(); }));
    }
}

// Waits until the output's thread wrote to the device all it was given.
void WaitWritten(vmtest::FakeSoundBackend& sound, const WaveOut& out)
{
    if (!sound.last)
        return;
    ASSERT_TRUE(vmtest::WaitUntil([&] { return sound.Output().size() >= out.GetFedBytes(); }));
}

// Holds the reader thread after \a count more samples until released.
class ReaderGate
{
public:
    void HoldAfter(int count)
    {
        std::lock_guard lock(m_mutex);
        m_left = count;
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_left = -1;
        m_changed.notify_all();
    }
    bool IsHolding() const
    {
        std::lock_guard lock(m_mutex);
        return m_holding;
    }
    // The reader's hook.
    void Pass()
    {
        std::unique_lock lock(m_mutex);
        if (m_left < 0)
            return;
        if (m_left > 0) {
            --m_left;
            return;
        }
        m_holding = true;
        m_changed.wait(lock, [this] { return m_left < 0; });
        m_holding = false;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_left = -1;
    bool m_holding = false;
};

} // namespace

// 6 s with sound, then 4 s without, 40 ms apart. The sound runs dry once
// while the reader is held (an underrun), ends with its segment, and play
// ends after the last one: at every tick the time moves on by the tick at
// the speed (over the 40 ms between the segments once), never more and
// never back, and play passes through the whole second segment.
TEST(VideoPlayer, ThePlayClockTakesOverFromTheSoundWithoutAJump)
{
    const CRefPtr<CVideoSegment> a = MakeSegment(QStringLiteral("a.wmv"), 6, 8000, kStart, 0);
    const CRefPtr<CVideoSegment> b = MakeSegment(QStringLiteral("b.wmv"), 4, 0, AtMs(a->m_end, 40), 1);
    for (const double speed : {1.0, 2.0}) {
        SCOPED_TRACE(speed);
        vmtest::FakeSoundBackend sound;
        ManualPlayClock clock;
        ReaderGate gate;
        VideoPlayer player(0, &sound, &clock);
        // Never left holding the reader that the player's end waits for.
        const auto release = qScopeGuard([&] { gate.Release(); });
        player.SetReadHook([&] { gate.Pass(); });
        player.SetSpeed(speed);
        // About a second of sound cached, then nothing until released.
        gate.HoldAfter(60);
        player.SetTime(kStart);
        player.SetVideoSegments(Array({a.get(), b.get()}));
        ASSERT_TRUE(vmtest::WaitUntil([&] { return gate.IsHolding(); }));
        player.SetPlay(true);
        COleDateTime last = player.GetRequestedTime();
        bool heard = false, heardAgain = false, sawBStart = false;
        int dryTicks = 0;
        for (int tick = 0; tick < 2000 && player.IsPlaying(); ++tick) {
            clock.Advance(VideoPlayer::kTickMs);
            // The device runs at the sound's rate times the speed.
            PlayDevice(sound, player.GetWaveOut(), VideoPlayer::kTickMs);
            player.OnTimer();
            WaitWritten(sound, player.GetWaveOut());
            const bool sounding = player.GetWaveOut().IsPlaying();
            heard = heard || sounding;
            dryTicks += heard && !sounding && gate.IsHolding() ? 1 : 0;
            // Half a second on the clock, then the reader goes on.
            if (dryTicks == 12) {
                gate.Release();
                ASSERT_TRUE(vmtest::WaitUntil([&] { return !gate.IsHolding(); }));
            }
            heardAgain = heardAgain || (dryTicks > 0 && sounding);
            if (!gate.IsHolding()) {
                ASSERT_TRUE(player.WaitSettled());
            }
            const COleDateTime r = player.GetRequestedTime();
            double allowed = VideoPlayer::kTickMs * speed + 1.0;
            if (last <= a->m_end && r > a->m_end)
                allowed += MsBetween(a->m_end, b->m_begin);
            const double step = MsBetween(last, r);
            // Sound starts again at the whole sample at or before the time.
            ASSERT_GE(step, -1000.0 / 8000) << "tick " << tick << " went back";
            ASSERT_LE(step, allowed) << "tick " << tick << " jumped from " << MsBetween(kStart, last) << " ms";
            sawBStart = sawBStart || (r >= b->m_begin && MsBetween(b->m_begin, r) <= allowed);
            last = r;
        }
        EXPECT_TRUE(heard && dryTicks >= 12 && heardAgain) << heard << dryTicks << heardAgain;
        EXPECT_TRUE(sawBStart) << "play passed through the second segment's start";
        EXPECT_FALSE(player.IsPlaying()) << "play ends after the last segment";
        EXPECT_GT(player.GetRequestedTime(), b->m_end);
    }
}

// The latency dialog sets a segment's latencies and retimes the cache on
// the interface thread while the reader thread goes on reading: no frame,
// not even one the reader was timing meanwhile, keeps a time of the old
// latencies.
TEST(VideoPlayer, ALatencyChangeRetimesEveryFrameReadMeanwhile)
{
    const CRefPtr<CVideoSegment> s = MakeSegment(QStringLiteral("a.wmv"), 10, 8000, kStart, 0);
    VideoPlayer player(0);
    player.SetTime(kStart);
    player.SetVideoSegments(Array({s.get()}));
    ASSERT_TRUE(player.WaitSettled());
    // Others look at the cache all the while (the window paints its sound
    // track from it), so that the reader often waits for it.
    std::atomic<bool> looking{true};
    std::thread painter([&] {
        while (looking)
            player.GetCache();
    });
    int stale = 0;
    for (int round = 1; round < 100; ++round) {
        // One picture on: the reader reads the next few samples while the
        // latencies change.
        player.SetRequestedTime(AtMs(kStart, 40.0 * round));
        for (int i = 0; !player.WaitSettled(0); ++i) {
            s->m_VideoLatency = (round * 7 + i) % 40;
            s->m_AudioLatency = -((round * 3 + i) % 25);
            player.RetimeCachedFrames();
        }
        for (const CRefPtr<CVideoOutFrame>& frame : player.GetCache().frames)
            stale += frame->m_Time != s->SampleTimeToDate(frame->m_nSampleTime, frame->m_bAudio);
    }
    looking = false;
    painter.join();
    EXPECT_EQ(stale, 0);
}

// A segment whose file is gone is told to the window, once, when its video
// is played: the view then asks where the file lies.
TEST(VideoPlayer, AMissingFileIsToldToTheWindowOnce)
{
    const CRefPtr<CVideoSegment> here = MakeSegment(QStringLiteral("a.wmv"), 1, 0, kStart, 0);
    const CRefPtr<CVideoSegment> gone = MakeSegment(QStringLiteral("b.wmv"), 1, 0, AtMs(here->m_end, 500), 1);
    ASSERT_TRUE(QFile::remove(gone->m_avi));
    struct Missing final : CMessageReceiver<QObject> {
        Missing()
        {
            m_messages.On(WM_VIDEO_MISSING, [this](const AppMessageEvent& e) {
                told.emplace_back(e.payload<CVideoSegment>());
                return 0;
            });
        }
        std::vector<CRefPtr<CVideoSegment>> told;
    } window;
    VideoPlayer player(0);
    player.SetWindow(&window);
    player.SetTime(FrameTime(*here, 3));
    player.SetVideoSegments(Array({here.get(), gone.get()}));
    ASSERT_TRUE(player.WaitSettled());
    for (const double ms : {100.0, 300.0, 200.0}) {
        MoveTo(player, AtMs(gone->m_begin, ms));
        EXPECT_FALSE(player.GetCurrentFrame()) << ms;
    }
    MoveTo(player, FrameTime(*here, 5));
    EXPECT_EQ(Number(player.GetCurrentFrame().get()), 5);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(window.told.size(), 1u);
    EXPECT_EQ(window.told[0].get(), gone.get());
}
