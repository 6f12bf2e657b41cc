// A network camera's sound both ways: the receiver's ring and format, the
// sender's queue, and both against the simulated camera on loopback.

#include "capture/AxisWaveIn.h"
#include "capture/AxisWaveOut.h"
#include "platform/sound/G711.h"
#include "simulators/SimNetCamera.h"
#include "tests/netcam/NetCamTestSupport.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using netcamtest::Messages;

// The password is set whatever the login kind, so a test that wants a refusal passes a wrong one
// to Start. Without sound of its own to play, the camera serves the blocks of
// SimNetCamera::SoundBlock.
SimNetCamera::Options Sound(QByteArray sound = {}, SimNetCamera::Auth auth = SimNetCamera::Auth::None)
{
    SimNetCamera::Options options;
    options.sound = std::move(sound);
    options.auth = auth;
    options.password = QStringLiteral("secret");
    return options;
}

std::vector<std::int16_t> Samples(const QByteArray& bytes)
{
    // Two bytes make a sample in host byte order; an odd last byte is dropped by the division. The
    // bytes are copied because a char pointer need not be aligned for 16-bit reads.
    std::vector<std::int16_t> samples(size_t(bytes.size() / 2));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// Everything unread, run by run.
std::vector<std::int16_t> TakeAll(AxisWaveIn& in)
{
    std::vector<std::int16_t> all;
    COleDateTime time;
    // Get signals the end with a null array, hence isNull as the loop's test. Each run is copied
    // out before the next Get, and the runs joined here hide where the ring wrapped.
    for (QByteArray run = in.Get(time); !run.isNull(); run = in.Get(time)) {
        const auto samples = Samples(run);
        all.insert(all.end(), samples.begin(), samples.end());
    }
    return all;
}

// Gives the bytes the camera should receive: one per sample, so sample counts serve as byte counts
// and left(240) is exactly one piece.
QByteArray MuLaw(const std::vector<std::int16_t>& samples)
{
    QByteArray out;
    for (std::int16_t sample : samples)
        out.append(char(LinearToMuLaw(sample)));
    return out;
}

TEST(AxisWaveIn, GetRunsToTheRingsEnd)
{
    AxisWaveIn in;
    struct Case
    {
        qint64 written, read;
        std::vector<qsizetype> runs; // bytes of each Get until null
    };
    // Counts are in samples and grow past the ring's 24000; Get returns bytes. For 24100/23800,
    // 200 samples lie before the ring's end (400 bytes) and 100 after it (200 bytes), so the
    // unread part comes in two runs.
    const Case cases[] = {
        {23900, 23800, {200}},
        {24100, 23800, {400, 200}},
        {0, 0, {}},
        {240, 0, {480}},
    };
    for (const Case& c : cases) {
        in.SetCounts(c.written, c.read);
        std::vector<qsizetype> runs;
        COleDateTime time;
        for (QByteArray run = in.Get(time); !run.isNull(); run = in.Get(time))
            runs.push_back(run.size());
        EXPECT_EQ(runs, c.runs) << c.written << "/" << c.read;
        // Reading moves the read count up to the written one, even when the first Get already
        // returned null.
        EXPECT_EQ(in.GetRead(), c.written);
    }
}

TEST(AxisWaveIn, BlocksOfBothKindsAndALateReader)
{
    netcamtest::AxisLogFile log;
    AxisWaveIn in;
    // 0xFF is mu-law for sample 0, so a decoded block must be 240 zeros.
    const QByteArray silence(240, char(0xFF));
    ASSERT_TRUE(in.Receive(silence.constData(), 240, false));
    // A block of the wrong length is refused whole: the read below finds only the 240 samples of
    // the good one.
    EXPECT_FALSE(in.Receive(silence.constData(), 100, false));
    EXPECT_EQ(TakeAll(in), std::vector<std::int16_t>(240, 0));

    // Second kind: 120 little-endian samples a block; 202 blocks overrun
    // the ring by 240 samples, which a late reader loses, oldest first.
    in.SetCounts(0, 0);
    for (int block = 0; block < 202; ++block) {
        QByteArray bytes(240, '\0');
        // Each sample holds its own position in the stream, low byte first. The last is 201 * 120
        // + 119 = 24239, which still fits a signed 16-bit sample.
        for (int i = 0; i < 120; ++i) {
            const int value = block * 120 + i;
            bytes[2 * i] = char(value & 0xFF);
            bytes[2 * i + 1] = char(value >> 8);
        }
        ASSERT_TRUE(in.Receive(bytes.constData(), 240, true));
    }
    const std::vector<std::int16_t> all = TakeAll(in);
    ASSERT_EQ(all.size(), 24000u);
    // 202 * 120 = 24240 samples were written into room for 24000, so the oldest one left is number
    // 240.
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], std::int16_t(240 + i)) << i;
    EXPECT_EQ(in.GetLost(), 240);
    EXPECT_TRUE(log.Text().contains("240 samples lost"));

    // A block of the first kind after counts of the second wraps the ring.
    in.SetCounts(23880, 23880);
    ASSERT_TRUE(in.Receive(silence.constData(), 240, false));
    COleDateTime time;
    EXPECT_EQ(in.Get(time).size(), 240);
    EXPECT_EQ(in.Get(time).size(), 240);
    EXPECT_TRUE(in.Get(time).isNull());
}

TEST(AxisWaveIn, FormatFollowsTheKindOfEachStart)
{
    AxisWaveIn in;
    EXPECT_EQ(in.GetFormat().nSamplesPerSec, 8000u);
    // No camera is needed, as the format is read right after Start. The second Start, made without
    // a Stop between, must bring the first format back.
    in.Start(nullptr, QStringLiteral("127.0.0.1:1"), {}, {}, true);
    EXPECT_EQ(in.GetFormat().nSamplesPerSec, 11025u);
    EXPECT_EQ(in.GetFormat().nAvgBytesPerSec, 22050u);
    in.Start(nullptr, QStringLiteral("127.0.0.1:1"), {}, {}, false);
    EXPECT_EQ(in.GetFormat().nSamplesPerSec, 8000u);
    EXPECT_EQ(in.GetFormat().nChannels, 1);
    EXPECT_EQ(in.GetFormat().wBitsPerSample, 16);
}

TEST(AxisWaveIn, SilenceBlockFromTheCameraThenAShortReadEndsTheRequest)
{
    // The 100 bytes of 0x80 decode to loud samples, so any of them let into the ring would show up
    // beside the zeros.
    SimNetCamera server(Sound(QByteArray(240, char(0xFF)) + QByteArray(100, char(0x80))));
    ASSERT_TRUE(server.IsListening());
    // Declared before the receiver and so destroyed after it, because Start hands the receiver a
    // pointer to it. The other tests keep this order.
    Messages owner;
    AxisWaveIn in;
    in.Start(&owner, server.Address(), {}, {}, false);
    ASSERT_TRUE(owner.PumpUntil([&] { return owner.counts[WM_AUDIO_BLOCK] == 1; }));
    // The message carries the address of the WaveIn base, which need not equal that of the derived
    // object; the cast makes the two comparable.
    EXPECT_EQ(owner.lastWParam[WM_AUDIO_BLOCK], WPARAM(static_cast<WaveIn*>(&in)));
    EXPECT_EQ(TakeAll(in), std::vector<std::int16_t>(240, 0));
    // The short read ends the request without a block or a message; the
    // next one follows after a pause, not at once.
    owner.PumpUntil([] { return false; }, 300);
    EXPECT_EQ(owner.counts[WM_AUDIO_BLOCK], 1);
    EXPECT_TRUE(in.GetStatus().isEmpty());
    EXPECT_EQ(in.GetRead(), 240);
}

TEST(AxisWaveIn, OnlyShortRequestsArePacedAndSilent)
{
    SimNetCamera server(Sound(QByteArray(100, char(0x11))));
    Messages owner;
    AxisWaveIn in;
    in.Start(&owner, server.Address(), {}, {}, false);
    owner.PumpUntil([] { return false; }, 1600);
    EXPECT_EQ(owner.counts[WM_AUDIO_BLOCK], 0);
    EXPECT_EQ(in.GetWritten(), 0);
    // The lower bound proves that the receiver tries again after a short reply, the upper one that
    // it pauses between tries: at most five requests in 1.6 seconds.
    EXPECT_GE(server.SoundRequests(), 2);
    EXPECT_LE(server.SoundRequests(), 5);
}

TEST(AxisWaveIn, SamplesAreTheCamerasOwnInBothKinds)
{
    for (bool second : {false, true}) {
        SimNetCamera server(Sound({}, SimNetCamera::Auth::Digest));
        Messages owner;
        AxisWaveIn in;
        in.Start(&owner, server.Address(), QStringLiteral("root"), QStringLiteral("secret"), second);
        ASSERT_TRUE(owner.PumpUntil([&] { return owner.counts[WM_AUDIO_BLOCK] >= 6; })) << second;
        // Stopped before the ring is emptied, so that no further block arrives during the
        // comparison.
        in.Stop();
        const std::vector<std::int16_t> all = TakeAll(in);
        // Only whole blocks may be in the ring: 240 samples for the first kind, and 120 for the
        // second, where a sample takes two bytes.
        ASSERT_EQ(all.size() % (second ? 120 : 240), 0u);
        ASSERT_GE(all.size(), 6u * (second ? 120 : 240));
        QByteArray sent;
        // Rebuilds the camera's stream from block 0 until it covers what was read. 720 samples of
        // the second kind, for example, need 1440 bytes.
        for (qint64 block = 0; sent.size() < qsizetype(all.size()) * (second ? 2 : 1); ++block)
            sent += SimNetCamera::SoundBlock(block, second);
        for (size_t i = 0; i < all.size(); ++i) {
            // Without the uchar casts a byte from 0x80 up would be sign-extended and spoil the
            // high half of the sample.
            const std::int16_t expected =
                second ? std::int16_t(uchar(sent[2 * i]) | (uchar(sent[2 * i + 1]) << 8)) : MuLawToLinear(uchar(sent[i]));
            ASSERT_EQ(all[i], expected) << second << " " << i;
        }
    }
}

TEST(AxisWaveIn, RefusedLoginStopsItSilently)
{
    netcamtest::AxisLogFile log;
    SimNetCamera server(Sound({}, SimNetCamera::Auth::Basic));
    Messages owner;
    AxisWaveIn in;
    in.Start(&owner, server.Address(), QStringLiteral("root"), QStringLiteral("wrong"), false);
    // A refused login ends the receiver for good, unlike a short read. The owner gets neither
    // message; only the log tells of it, and without the password.
    ASSERT_TRUE(owner.PumpUntil([&] { return !in.IsRunning(); }));
    EXPECT_EQ(owner.counts[WM_AUDIO_BLOCK], 0);
    EXPECT_EQ(owner.counts[WM_CAMERA_DENIED], 0);
    EXPECT_TRUE(log.Text().contains("WaveIn DENIED"));
    EXPECT_FALSE(log.Text().contains("wrong"));
}

TEST(AxisWaveOut, DropLeavesTheNewestOutButThePieceBeingSent)
{
    netcamtest::AxisLogFile log;
    struct Case
    {
        qint64 written, sent, after; // after a Write of no samples
    };
    // Counts here are mu-law bytes, one per sample. More than 4000 waiting takes the written count
    // back by 4000, but not below sent + 240: 5100 - 4000 = 1100 is raised to 1240, so 3860 are
    // dropped.
    const Case cases[] = {
        {4500, 0, 500},     // the newest 4000 go
        {4000, 0, 4000},    // 4000 waiting are kept
        {5100, 1000, 1240}, // never below the piece being sent
    };
    for (const Case& c : cases) {
        AxisWaveOut out;
        out.SetCounts(c.written, c.sent);
        const std::int16_t none = 0;
        // A Write of nothing adds no samples but still runs the check for too many waiting.
        out.Write(&none, 0);
        EXPECT_EQ(out.GetWritten(), c.after) << c.written;
        EXPECT_EQ(out.GetDropped(), c.written - c.after);
    }
    EXPECT_TRUE(log.Text().contains("Flashing 4000 samples"));

    // Writes far beyond the ring keep dropping; the ring never holds more than it can.
    AxisWaveOut out;
    const std::vector<std::int16_t> lot(30000, 1000);
    out.Write(lot.data(), qsizetype(lot.size() * 2));
    EXPECT_LE(out.GetWritten() - out.GetSent(), AxisWaveOut::kRingBytes);
    // A drop moves the written count back, so each sample offered is counted once, either as
    // written or as dropped.
    EXPECT_EQ(out.GetWritten() + out.GetDropped(), 30000);
}

// Samples with a pattern that survives mu-law well enough to tell pieces apart.
std::vector<std::int16_t> Ramp(int count, int from = 0)
{
    std::vector<std::int16_t> samples(static_cast<size_t>(count));
    // Values run from -10000 to 9999 in steps of 37 and wrap after 541 samples, at 17 above the
    // start, so later rounds differ. With from, a later call continues the same pattern: Ramp(1,
    // 240) follows Ramp(240).
    for (int i = 0; i < count; ++i)
        samples[size_t(i)] = std::int16_t(((from + i) * 37) % 20000 - 10000);
    return samples;
}

TEST(AxisWaveOut, SendsWholePiecesOfMuLawInPostsOfTheirOwnLength)
{
    SimNetCamera server(Sound({}, SimNetCamera::Auth::Digest));
    Messages owner;
    AxisWaveOut out;
    out.SetStartDelay(0);
    out.SetPostLength(1000);
    out.Start(&owner, server.Address(), QStringLiteral("root"), QStringLiteral("secret"), false);
    std::vector<std::int16_t> written = Ramp(240);
    out.Write(written.data(), 480);
    ASSERT_TRUE(owner.PumpUntil([&] { return out.GetRequests() >= 1; }));
    // The connection is up by now, so only the count of waiting samples can hold the piece back.
    owner.PumpUntil([] { return false; }, 300);
    EXPECT_EQ(out.GetSent(), 0); // exactly 240 waiting: nothing goes
    EXPECT_TRUE(server.Received().isEmpty());

    const std::vector<std::int16_t> one = Ramp(1, 240);
    out.Write(one.data(), 2);
    written.insert(written.end(), one.begin(), one.end());
    // With 241 waiting a piece goes, and one sample stays behind.
    ASSERT_TRUE(owner.PumpUntil([&] { return server.Received().size() == 240; }));
    EXPECT_EQ(server.Received(), MuLaw(written).left(240));

    // 3000 bytes more cross three POSTs of 1000 bytes each.
    const std::vector<std::int16_t> more = Ramp(3000, 241);
    for (size_t at = 0; at < more.size(); at += 240) {
        const qsizetype count = qsizetype(std::min<size_t>(240, more.size() - at));
        out.Write(more.data() + at, count * 2);
    }
    written.insert(written.end(), more.begin(), more.end());
    // 3241 samples are written in all. After 13 pieces 3120 are sent and 121 wait, too few for
    // another piece.
    ASSERT_TRUE(owner.PumpUntil([&] { return out.GetSent() + 240 >= out.GetWritten(); }));
    // A piece can count as sent before the camera has read it, hence a second wait.
    ASSERT_TRUE(owner.PumpUntil([&] { return server.Received().size() == out.GetSent(); }));
    EXPECT_EQ(out.GetDropped(), 0);
    EXPECT_EQ(server.Received(), MuLaw(written).left(qsizetype(out.GetSent())));
    EXPECT_GE(server.PostsCompleted(), 3);
    // 3120 bytes fill three POSTs of 1000 and put 120 into a fourth, which stays open for more
    // sound.
    EXPECT_EQ(server.PostsBegun(), server.PostsCompleted() + 1);
}

// Starts \a out on \a server with the login, writes 600 samples and waits
// until the camera has the first two pieces of them.
::testing::AssertionResult TwoPiecesReach(SimNetCamera& server, AxisWaveOut& out, Messages& owner, bool secondKind)
{
    out.SetStartDelay(0);
    out.Start(&owner, server.Address(), QStringLiteral("root"), QStringLiteral("secret"), secondKind);
    const std::vector<std::int16_t> samples = Ramp(600);
    out.Write(samples.data(), 1200);
    // Of the 600 samples a piece goes at 600 waiting and another at 360; the last 120 stay.
    // Exactly 480 bytes must therefore arrive, and a timeout reports the counters of both ends.
    if (!owner.PumpUntil([&] { return server.Received().size() == 480; }))
        return ::testing::AssertionFailure()
               << qPrintable(out.GetStatus()) << " sent " << out.GetSent() << " received " << server.Received().size()
               << " challenges " << server.Challenges() << " posts " << server.PostsBegun() << " requests "
               << out.GetRequests();
    // The sound is expected as mu-law for either value of secondKind.
    if (server.Received() != MuLaw(samples).left(480))
        return ::testing::AssertionFailure() << "other bytes came";
    return ::testing::AssertionSuccess();
}

TEST(AxisWaveOut, BasicLoginAndAStopThatDoesNotWait)
{
    SimNetCamera server(Sound({}, SimNetCamera::Auth::Basic));
    Messages owner;
    AxisWaveOut out;
    ASSERT_TRUE(TwoPiecesReach(server, out, owner, true));

    // Stopped while it waits for the first connection's delay.
    AxisWaveOut waiting;
    // Here the start delay keeps its default, so Stop comes during it. The limit below covers both
    // this Stop and the one of a sender whose POST is open.
    waiting.Start(&owner, server.Address(), QStringLiteral("root"), QStringLiteral("secret"), false);
    QElapsedTimer timer;
    timer.start();
    waiting.Stop();
    out.Stop();
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_FALSE(out.IsRunning());
}

// A camera that takes the empty POST of the login check and closes it
// without a status still gets the sound in one long POST, whatever its login.
TEST(AxisWaveOut, SoundReachesACameraThatClosesTheLoginCheckUnanswered)
{
    for (SimNetCamera::Auth auth : {SimNetCamera::Auth::None, SimNetCamera::Auth::Basic, SimNetCamera::Auth::Digest}) {
        SimNetCamera::Options options = Sound({}, auth);
        options.closeEmptyPost = true;
        SimNetCamera server(options);
        Messages owner;
        AxisWaveOut out;
        ASSERT_TRUE(TwoPiecesReach(server, out, owner, false)) << "login " << int(auth);
        // The closed login check must cost neither a second request nor an error status.
        EXPECT_EQ(out.GetRequests(), 1);
        EXPECT_TRUE(out.GetStatus().isEmpty()) << qPrintable(out.GetStatus());
    }
}

} // namespace
