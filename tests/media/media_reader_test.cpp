// The reader's failures: files it cannot open, damaged files, and a stop
// from another thread.

#include "tests/media/MediaTestSupport.h"

#include <QElapsedTimer>
#include <QFile>

#include <chrono>
#include <thread>

using namespace mediatest;

namespace {

// Puts MediaReader through unusable paths and ranges, cut and bit-flipped bytes, and a stop flag
// set while another thread reads. ReadBytes loads a made file, whose bytes the tests then cut,
// damage or serve through a MediaInput. SlowInput delays each read so that the stop arrives while
// reading is under way. Whatever the damage, an opened reader must finish with a status, end or
// failed, and after a stop with stopped.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Bytes that arrive slowly, like a file on a stalled network share.
class SlowInput : public MediaInput
{
public:
    explicit SlowInput(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    qint64 ReadAt(qint64 position, void* buffer, qint64 count) override
    {
        if (slow)
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Small pieces make one larger read take several calls, each with its own delay.
        return m_bytes.ReadAt(position, buffer, std::min<qint64>(count, 4096));
    }
    qint64 GetSize() const override { return m_bytes.GetSize(); }

    // Off while the file is opened, so that only the reading afterwards is slow.
    std::atomic<bool> slow{false};

private:
    MediaMemoryInput m_bytes;
};

} // namespace

TEST(MediaReader, WhatCannotBeOpenedFailsWithAReason)
{
    const QString folder = vmtest::MakeTempFolder();
    QFile empty(folder + "/empty.wmv");
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    TestMediaPlan plan;
    plan.seconds = 0.4;
    const QString good = Make(plan);
    const qint64 size = ReadBytes(good).size();

    struct Case {
        QString path;
        ULONGLONG offset, length;
    };
    const Case cases[] = {
        {folder + "/missing.wmv", 0, 0},
        {folder, 0, 0},
        {folder + "/empty.wmv", 0, 0},
        {good, ULONGLONG(size) + 1, 0},    // starts after the file
        {good, 100, 0},                    // not where the stream starts
    };
    for (const Case& c : cases) {
        MediaReader reader;
        EXPECT_EQ(reader.Open(c.path, c.offset, c.length), MediaStatus::failed) << qPrintable(c.path);
        EXPECT_FALSE(reader.GetErrorText().isEmpty());
        EXPECT_FALSE(reader.IsOpen());
        // After a failed Open the reader stays closed, and later calls must answer with a failure
        // too.
        MediaSample sample;
        EXPECT_EQ(reader.GetNextSample(sample), MediaStatus::failed);
        EXPECT_EQ(reader.SetRange(0, 0), MediaStatus::failed);
    }
    MediaReader reader;
    // A negative start is refused both on a reader that was never opened and, below, on an open
    // one.
    EXPECT_EQ(reader.SetRange(-1, 0), MediaStatus::failed);
    ASSERT_EQ(reader.Open(good), MediaStatus::ok);
    EXPECT_EQ(reader.SetRange(-1, 0), MediaStatus::failed);
    EXPECT_FALSE(reader.SetStreamSelected(7, false));
}

TEST(MediaReader, DamagedFilesReadAsFarAsTheyGo)
{
    TestMediaPlan plan;
    plan.seconds = 2;
    plan.soundRate = 8000;
    const QByteArray bytes = ReadBytes(Make(plan));
    // The undamaged file read compressed is the measure for every cut below.
    MediaReader whole;
    ASSERT_EQ(whole.Open(std::make_unique<MediaMemoryInput>(bytes)), MediaStatus::ok);
    Deliver(whole, false);
    const auto original = ReadRange(whole);

    for (int tenth = 1; tenth < 10; ++tenth) {
        const QByteArray cut = bytes.left(bytes.size() * tenth / 10);
        MediaReader reader;
        if (reader.Open(std::make_unique<MediaMemoryInput>(cut)) != MediaStatus::ok)
            continue; // the header itself was cut
        Deliver(reader, false);
        MediaStatus status = MediaStatus::ok;
        const auto samples = ReadRange(reader, 0, 0, &status);
        EXPECT_TRUE(status == MediaStatus::end || status == MediaStatus::failed);
        // What comes is the start of the whole file, each sample as it was.
        ASSERT_LE(samples.size(), original.size());
        // The last sample is left out, as the cut may have gone through it. Writing i + 1 < size()
        // also keeps an empty list from wrapping round, which size() - 1 would do.
        for (size_t i = 0; i + 1 < samples.size(); ++i) {
            EXPECT_EQ(samples[i].time, original[i].time) << tenth << " " << i;
            EXPECT_EQ(samples[i].data, original[i].data) << tenth << " " << i;
        }
        // The same cut once more, decoded. Only the final status is checked here, not the
        // pictures.
        Deliver(reader, true);
        ReadRange(reader, 0, 0, &status);
        EXPECT_TRUE(status == MediaStatus::end || status == MediaStatus::failed);
    }
    for (quint32 seed = 1; seed <= 20; ++seed) {
        QByteArray damaged = bytes;
        // A plain generator with a fixed start: every run damages the same bits, so a failing seed
        // can be repeated. The unsigned arithmetic wraps by definition.
        quint32 state = seed;
        for (int flip = 0; flip < 8; ++flip) {
            state = state * 1664525u + 1013904223u;
            // The remainder picks the byte and the top three bits pick the bit in it: a state of
            // 0xA0000000 shifted by 29 is 5, which flips the bit worth 32.
            damaged[qsizetype(state % quint32(damaged.size()))] ^= char(1 << (state >> 29));
        }
        MediaReader reader;
        if (reader.Open(std::make_unique<MediaMemoryInput>(damaged)) != MediaStatus::ok)
            continue;
        // One reader serves all four reads, so a read that failed must not keep the next one from
        // finishing.
        for (const bool decoded : {false, true}) {
            Deliver(reader, decoded);
            MediaStatus status = MediaStatus::ok;
            ReadRange(reader, 0, 0, &status);
            EXPECT_TRUE(status == MediaStatus::end || status == MediaStatus::failed);
            // Starts 1 s into the 2 s file, so that seeking meets the damage as well.
            ReadRange(reader, 10000000, 0, &status);
            EXPECT_TRUE(status == MediaStatus::end || status == MediaStatus::failed);
        }
    }
}

TEST(MediaReader, TheStopFlagEndsAReadOnAnotherThread)
{
    TestMediaPlan plan;
    plan.seconds = 4;
    const QByteArray bytes = ReadBytes(Make(plan));
    auto input = std::make_unique<SlowInput>(bytes);
    // Open takes over the input, so this plain pointer is kept to switch the delay on later. It is
    // good only while the reader holds the input.
    SlowInput* slow = input.get();
    // Declared before the reader, which is given its address, so it is destroyed after it.
    MediaStopFlag stop{false};
    MediaReader reader;
    reader.SetStopFlag(&stop);
    ASSERT_EQ(reader.Open(std::move(input)), MediaStatus::ok);
    ASSERT_EQ(reader.SetRange(0, 0), MediaStatus::ok);
    slow->slow = true;

    MediaStatus status = MediaStatus::ok;
    int samples = 0;
    // The thread writes status and samples without a lock; they may be read here only after join.
    std::thread player([&] {
        MediaSample sample;
        while ((status = reader.GetNextSample(sample)) == MediaStatus::ok)
            ++samples;
    });
    // Long enough for about three delayed reads, so the player is normally in the middle of its
    // work when the flag is set.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QElapsedTimer clock;
    clock.start();
    stop = true;
    player.join();
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(status, MediaStatus::stopped);
    // 4 s at 25 frames a second are 100 pictures, so a smaller count shows that the read ended
    // early.
    EXPECT_LT(samples, 100);
    MediaSample sample;
    // The flag is still set, so new calls are refused as well, not just the read that was running.
    EXPECT_EQ(reader.GetNextSample(sample), MediaStatus::stopped);
    EXPECT_EQ(reader.SetRange(0, 0), MediaStatus::stopped);
}
