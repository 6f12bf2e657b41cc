// The video writer: its states, the ring and its skip, the times it keeps,
// and the profiles it writes with.

#include "tests/capture/CaptureTestSupport.h"

#include "platform/CFile.h"

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <future>
#include <mutex>

using namespace capturetest;

// Checks the profile builders, then drives WM_Writer from the test's thread while the writer's own
// thread takes samples from a ring and writes them. Results are read from the writer's state and
// counters, the log beside the file, and the file read back. A test that needs its pictures stored
// first waits for the writing state, since a push before that is not kept. Hooks in the writer and
// in CFile let a test hold, fail or record single steps of the writer's thread, and must be let go
// or cleared before what they capture is gone.
TEST(WriterProfile, StreamsAndRates)
{
    ASSERT_TRUE(LoadWmvCoreLibrary());
    struct Case
    {
        int kBytes;
        bool vbr;
        qint64 bitRate;
    };
    // With kBytes at 0 the rate is 100000 in both modes; 300 gives 300 * 1024 * 8 = 2457600 bits a
    // second.
    for (const Case c : {Case{0, false, 100000}, Case{300, false, 2457600}, Case{0, true, 100000}}) {
        WM_Profile profile;
        // An odd size is rounded down to even, 161x121 to 160x120. The 70 passed here reaches only
        // the writer settings; the stream's own quality stays 80.
        ASSERT_EQ(MakeProfile(161, 121, profile, c.vbr, 70, c.kBytes, 0, false), S_OK);
        ASSERT_EQ(profile.streams.size(), 1u) << "no sound, one stream";
        const WM_StreamConfig& video = profile.streams[0];
        EXPECT_EQ(video.number, 1);
        EXPECT_EQ(video.name, QStringLiteral("1"));
        EXPECT_EQ(video.bitRate, c.bitRate);
        EXPECT_EQ(video.width, 160);
        EXPECT_EQ(video.height, 120);
        EXPECT_EQ(video.framesPerSecond, 25);
        EXPECT_EQ(video.bufferWindowMs, 3000);
        EXPECT_EQ(video.quality, 80);
        EXPECT_EQ(video.maxKeyFrameSpacing, 8 * kMediaUnitsPerSecond);
        EXPECT_EQ(video.vbrMode, c.vbr ? 1 : 0);
        const MediaWriterSettings settings = profile.WriterSettings();
        EXPECT_EQ(settings.vbr, c.vbr);
        EXPECT_EQ(settings.quality, 70);
        EXPECT_EQ(settings.bitRate, c.bitRate);
        EXPECT_EQ(settings.sampleRate, 0);
    }

    WM_Profile profile;
    ASSERT_EQ(MakeProfile(320, 240, profile, true, 80, 0, 11025, true), S_OK);
    ASSERT_EQ(profile.streams.size(), 2u);
    const WM_StreamConfig& sound = profile.streams[1];
    EXPECT_EQ(sound.number, 2);
    EXPECT_EQ(sound.name, QStringLiteral("2"));
    EXPECT_EQ(sound.kind, MediaKind::audio);
    EXPECT_EQ(sound.channels, 2);
    // Two channels of 16 bits make 4 bytes a block, and 11025 * 2 * 16 = 352800 bits a second.
    EXPECT_EQ(sound.blockAlign, 4);
    EXPECT_EQ(sound.bitRate, 11025 * 2 * 16);

    WM_StreamConfig out;
    // Differs from the accepted call below only in the argument after true: 4 is refused, 3 is
    // taken.
    EXPECT_EQ(CreateVideoStream(out, profile, 100000, 0, 320, 240, 25, 80, 8, true, 4, 80, 0, 0), E_FAIL);
    // CreateVideoStream refuses an odd width with an error, where MakeProfile rounds it.
    EXPECT_EQ(CreateVideoStream(out, profile, 100000, 0, 321, 240, 25, 80, 8, false, 0, 0, 0, 0),
              E_INVALIDARG);
    EXPECT_EQ(CreatePcmAudioStream(out, profile, 8000, 3, 16), E_INVALIDARG);
    ASSERT_EQ(CreateVideoStream(out, profile, 100000, 0, 320, 240, 25, 80, 8, true, 3, 80, 0, 0), S_OK);
    EXPECT_EQ(out.passes, 2);
    // The number is one past the two streams the profile already holds.
    EXPECT_EQ(out.number, 3);
}

TEST(Writer, PushBeforeTheFileIsMadeStoresNothingAndDestructionJoins)
{
    const QString path = vmtest::MakeTempFolder() + QStringLiteral("/held.wmv");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto* writer = new WM_Writer(path, Profile(), false, [released] { released.wait(); });
    // The reference is held by hand, not in a CRefPtr, so that the Release on the other thread is
    // the last one and runs the destructor there.
    AddRef(writer);
    EXPECT_EQ(writer->GetState(), WM_Writer::preparing);
    // A push during preparation returns 0 although the sample is not stored, so the result alone
    // does not tell the caller that the picture was kept.
    EXPECT_EQ(writer->Push(Picture(0)), 0);
    EXPECT_TRUE(writer->IsEmpty());
    auto destroyed = std::async(std::launch::async, [writer] { Release(writer); });
    // The destructor waits for the thread the hook still holds.
    EXPECT_EQ(destroyed.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    release.set_value();
    EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The writer was being destroyed before the hook let its thread go on, so no file may be made
    // any more.
    EXPECT_FALSE(QFile::exists(path));
}

TEST(Writer, AFileThatCannotBeMadeEndsInStateTwo)
{
    const QString path = vmtest::MakeTempFolder() + QStringLiteral("/missing/folder/x.wmv");
    const CRefPtr<WM_Writer> writer(new WM_Writer(path, Profile(), false));
    ASSERT_TRUE(WaitForState(*writer, WM_Writer::finished));
    // 1 is the answer of a writer that has ended, in contrast to the 0 of one still preparing.
    EXPECT_EQ(writer->Push(Picture(0)), 1);
    EXPECT_TRUE(writer->IsEmpty());
    EXPECT_TRUE(writer->TakeFrameTimes().empty());
}

namespace {

// Holds the writer's thread after a wake-up while closed.
class Gate
{
public:
    std::function<void()> Hook()
    {
        return [this] {
            std::unique_lock lock(m_mutex);
            // Counted before the wait and also while the gate is open, so WaitEntered can tell
            // that the thread has reached the hook even though it is held there.
            ++m_entered;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !m_closed; });
        };
    }
    void Close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    void Open()
    {
        {
            // The flag changes under the mutex, so a thread between its test of the flag and its
            // wait cannot miss the change. The lock ends before the notify, so the woken thread
            // does not run into it.
            std::lock_guard lock(m_mutex);
            m_closed = false;
        }
        m_changed.notify_all();
    }
    int Entered()
    {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }
    bool WaitEntered(int count)
    {
        std::unique_lock lock(m_mutex);
        // At least, not exactly, that many entries: a count already passed returns at once. After
        // ten seconds without it the result is false.
        return m_changed.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return m_entered >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_closed = false;
    int m_entered = 0;
};

bool WaitUntilTaken(const WM_Writer& writer)
{
    for (int waited = 0; writer.GetWaiting() > 0 && waited < 10000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Read once more after the loop, so that running out of time, about ten seconds, comes back as
    // false.
    return writer.GetWaiting() == 0;
}

// Taken is not yet written: the thread goes on reading after the write, so
// a sample pushed before that is written at once.
bool WaitUntilWritten(const WM_Writer& writer, LONGLONG last)
{
    for (int waited = 0; writer.GetLargestTime() < last && waited < 10000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return WaitUntilTaken(writer) && writer.GetLargestTime() >= last;
}

} // namespace

TEST(Writer, ABacklogIsCutToTheNewestSixteenAndAFullRingRefuses)
{
    const QString path = vmtest::MakeTempFolder() + QStringLiteral("/skip.wmv");
    const CRefPtr<WM_Writer> writer(new WM_Writer(path, Profile(), false));
    ASSERT_TRUE(WaitForState(*writer, WM_Writer::writing));
    Gate gate;
    // Set only once the writer is writing, so the gate holds wake-ups for samples and not the
    // making of the file.
    writer->SetWakeHook(gate.Hook());
    const WM_Sample picture = Picture(0);
    LONGLONG next = 0;
    std::vector<LONGLONG> accepted;
    auto push = [&] {
        WM_Sample sample = picture;
        sample.time = next;
        next += 40 * kMs;
        // Push returns 0 even when the ring is full. Only the refused count shows it, so it is
        // compared before and after, and accepted lists just the samples that went into the ring.
        const qint64 refused = writer->GetRefused();
        EXPECT_EQ(writer->Push(sample), 0);
        if (writer->GetRefused() == refused)
            accepted.push_back(sample.time);
    };
    std::vector<LONGLONG> expected;

    // 20 entries between two wake-ups.
    gate.Close();
    for (int i = 0; i < 20; ++i)
        push();
    ASSERT_TRUE(gate.WaitEntered(1));
    gate.Open();
    ASSERT_TRUE(WaitUntilWritten(*writer, accepted.back()));
    // Of 20 entries the first 4 are skipped and 16 stay: the times from 160 ms to 760 ms.
    expected.assign(accepted.end() - WM_Writer::kKeepNewest, accepted.end());

    // A full ring, and one more.
    gate.Close();
    accepted.clear();
    const int entered = gate.Entered();
    push();
    // The thread must be held in the hook before the ring is filled; otherwise it would take
    // samples meanwhile and the ring would never be full at a known count.
    ASSERT_TRUE(gate.WaitEntered(entered + 1));
    // Starts from what already waits, the one sample that woke the thread, and fills up to exactly
    // kRingSize. The push after the loop is then the one refused.
    for (qint64 waiting = writer->GetWaiting(); waiting < WM_Writer::kRingSize; ++waiting)
        push();
    push();
    EXPECT_EQ(writer->GetRefused(), 1);
    gate.Open();
    ASSERT_TRUE(WaitUntilTaken(*writer));
    expected.insert(expected.end(), accepted.end() - WM_Writer::kKeepNewest, accepted.end());

    // Taking the times also ends the writer: there is no Stop here, yet the file can be read back
    // and the log holds its EndWriting line. So this comes before both are read.
    const std::vector<LONGLONG> times = writer->TakeFrameTimes();
    EXPECT_EQ(times, expected);
    // The first backlog skips 20 - 16 = 4 and the full ring 256 - 16 = 240, together 244. The
    // refused sample is not counted among them.
    EXPECT_EQ(writer->GetSkipped(), 4 + WM_Writer::kRingSize - WM_Writer::kKeepNewest);
    EXPECT_EQ(VideoTimes(path), expected);
    const QByteArray log = ReadAll(path + QStringLiteral(".log"));
    EXPECT_TRUE(log.contains(" Skipping 4 samples\r\n")) << log.constData();
    EXPECT_TRUE(log.contains(" Skipping 240 samples\r\n"));
    EXPECT_TRUE(log.contains(" Ring full: a sample at "));
    for (const char* line : {"OleInitialize ", " CreateWriter ", "SetOutputFileName 0\t",
                             "SetProfile 1\t0\t", "SetLive Source 0\t", "BeginWriting 0\t",
                             " EndWriting 0\r\n", " End WM_Writer::Thread last video time 20"})
        EXPECT_TRUE(log.contains(line)) << line;
    EXPECT_FALSE(log.contains("Set Deinterlace"));
}

TEST(Writer, VideoTimesAreWholeMillisecondsStrictlyRising)
{
    const QString path = vmtest::MakeTempFolder() + QStringLiteral("/times.wmv");
    const CRefPtr<WM_Writer> writer(new WM_Writer(path, Profile(160, 120, 8000), true));
    ASSERT_TRUE(WaitForState(*writer, WM_Writer::writing));
    struct Entry
    {
        LONGLONG time;
        int width;
        int height;
    };
    // Rounded to the millisecond; not after the last, or too small: dropped;
    // larger: cut to the file's size.
    const Entry entries[] = {{4999, 160, 120},       {15000, 160, 120},       {40 * kMs, 160, 120},
                             {40 * kMs + 4000, 160, 120}, {30 * kMs, 160, 120}, {80 * kMs, 158, 120},
                             {120 * kMs, 162, 122},  {160 * kMs - 4, 160, 120}};
    for (const Entry& e : entries) {
        ASSERT_EQ(writer->Push(Picture(e.time, e.width, e.height)), 0);
        ASSERT_EQ(writer->Push({QByteArray(640, '\0'), e.time, 1}), 0);
        // Each pair is taken before the next is pushed, so no backlog builds up and only the rules
        // on time and size can drop a picture.
        while (writer->GetWaiting() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // 4999 units round down to 0 and 15000 up to 2 ms. 40 ms plus 4000 units rounds to 40 ms again
    // and is dropped, as is 30 ms; the picture at 80 ms is too narrow. Four units short of 160 ms
    // rounds up to 160 ms.
    const std::vector<LONGLONG> expected = {0, 2 * kMs, 40 * kMs, 120 * kMs, 160 * kMs};
    EXPECT_EQ(writer->TakeFrameTimes(), expected);
    EXPECT_EQ(writer->GetLargestTime(), 160 * kMs) << "the last picture's time as the file keeps it";
    EXPECT_EQ(writer->GetState(), WM_Writer::finished);
    // The writer ended when its times were taken, so a later picture is refused with 1 and the
    // file keeps its five.
    EXPECT_EQ(writer->Push(Picture(200 * kMs)), 1);
    EXPECT_EQ(VideoTimes(path), expected);

    MediaReader reader;
    ASSERT_EQ(reader.Open(path), MediaStatus::ok);
    const MediaStreamInfo* sound = reader.GetStream(reader.GetAudioStream());
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->codec, QStringLiteral("pcm_s16le"));
    EXPECT_EQ(sound->sampleRate, 8000);
    const QByteArray log = ReadAll(path + QStringLiteral(".log"));
    EXPECT_TRUE(log.contains("Set Deinterlace 0\t"));
    EXPECT_TRUE(log.contains(" Frame at 40 ms dropped: not after 40 ms"));
    EXPECT_TRUE(log.contains(" Frame at 30 ms dropped: not after 40 ms"));
    EXPECT_TRUE(log.contains(" A picture of 158x120 does not fit"));
    // Each sample's letter follows the statistics line of its clock second,
    // wherever a loaded machine puts the second's turn.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\t0\t[va]")).match(QString::fromLatin1(log)).hasMatch())
        << log.toStdString();
}

namespace {

// The changes the file layer makes under a folder, with the thread of each;
// the hook goes with it.
class ChangeLog
{
public:
    struct Entry
    {
        CFile::Change::Kind kind;
        QString path;
        std::thread::id thread;
    };

    explicit ChangeLog(const QString& folder) : m_folder(folder)
    {
        // The hook sees changes under other folders too, so paths outside this one are left out.
        // It runs on the thread that makes the change, which is why the thread id is taken here
        // and the list needs a lock.
        CFile::SetChangeHook([this](const CFile::Change& change) {
            if (!change.path.startsWith(m_folder))
                return;
            std::lock_guard lock(m_mutex);
            m_entries.push_back({change.kind, change.path, std::this_thread::get_id()});
        });
    }
    // The hook captures this object, so it must not outlive it.
    ~ChangeLog() { CFile::SetChangeHook({}); }
    // A copy would not be the object the hook writes to, and its destructor would remove the hook
    // of the first.
    ChangeLog(const ChangeLog&) = delete;
    ChangeLog& operator=(const ChangeLog&) = delete;

    std::vector<Entry> Entries()
    {
        std::lock_guard lock(m_mutex);
        // Returns a copy, so the caller can walk the entries without the lock while the writer's
        // thread adds more.
        return m_entries;
    }
    qsizetype Count(CFile::Change::Kind kind, const QString& path)
    {
        const auto entries = Entries();
        return std::count_if(entries.begin(), entries.end(),
                             [&](const Entry& e) { return e.kind == kind && e.path == path; });
    }

private:
    QString m_folder;
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

} // namespace

// While it writes, not only when the file ends: the file's entry in its
// folder once, and its data again and again, on the writer's own thread.
TEST(Writer, WhatItWroteIsMadeDurableWhileItWritesOnItsOwnThread)
{
    const QString folder = vmtest::MakeTempFolder();
    const QString path = folder + QStringLiteral("/durable.wmv");
    // Declared before the writer: the hook is there from the writer's first change, and the log is
    // destroyed after the writer, whose thread calls into it.
    ChangeLog changes(folder);
    const CRefPtr<WM_Writer> writer(new WM_Writer(path, Profile(160, 120, 8000), false));
    ASSERT_TRUE(WaitForState(*writer, WM_Writer::writing));
    // Pictures and sound in real time, until two syncs after the header's
    // (a working writer makes one a second; today's made none).
    int pushed = 0;
    // At most 500 pictures, 40 ms apart, so the loop gives up after about 20 seconds if the syncs
    // do not come.
    for (; pushed < 25 * 20 && changes.Count(CFile::Change::Flush, path) < 3; ++pushed) {
        ASSERT_EQ(writer->Push(Picture(pushed * 40 * kMs)), 0);
        ASSERT_EQ(writer->Push({QByteArray(640, '\0'), pushed * 40 * kMs, 1}), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    EXPECT_GE(changes.Count(CFile::Change::Flush, path), 3) << "after " << pushed << " pictures";
    EXPECT_EQ(changes.Count(CFile::Change::FolderFlush, folder), 1);
    // Still writing, so the syncs counted above were not those of a file being closed.
    EXPECT_EQ(writer->GetState(), WM_Writer::writing);
    writer->Stop();
    // Read after Stop, so syncs made while the file was being ended are checked as well.
    for (const ChangeLog::Entry& entry : changes.Entries()) {
        if (entry.kind == CFile::Change::Flush || entry.kind == CFile::Change::FolderFlush) {
            // A sync on this thread would mean that the caller of Push or Stop does the disk's
            // work itself.
            EXPECT_NE(entry.thread, std::this_thread::get_id()) << qPrintable(entry.path);
        }
    }
}

// A sync that fails is a write failure: a log line says why and the writer
// ends, and the capture window starts another file. A folder whose entry
// cannot be synced (one that may be written but not read) costs a log line,
// not the file.
TEST(Writer, ASyncThatFailsEndsTheWriterAndAFolderThatCannotBeSyncedDoesNot)
{
    const struct
    {
        CFile::Fault fault;
        const char* why;
        bool ends;
    } cases[] = {{CFile::Fault::Flush, "Cannot make the file durable: No space left on device", true},
                 {CFile::Fault::FolderFlush, "the file's entry in its folder could not be made durable", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QString folder = vmtest::MakeTempFolder();
        const QString path = folder + QStringLiteral("/failing.wmv");
        std::atomic<int> failed{0};
        // The value returned is the errno the file layer is to fail with, and 0 lets the call
        // through. ENOSPC gives the text "No space left on device" that the log must show.
        CFile::SetFaultHook([&](CFile::Fault fault, const QString& at) {
            const bool fails = fault == c.fault && (at == path || at == folder);
            failed += fails ? 1 : 0;
            return fails ? ENOSPC : 0;
        });
        const CRefPtr<WM_Writer> writer(new WM_Writer(path, Profile(), false));
        // Not a wait for the writing state: with the failing file sync the writer may have passed
        // through it and ended before the test looks.
        ASSERT_TRUE(WaitForSetUp(*writer));
        if (c.ends) {
            const bool finished = WaitForState(*writer, WM_Writer::finished);
            // Cleared before the assertion, which returns from the test when it fails: the hook
            // refers to locals of this loop pass.
            CFile::SetFaultHook({});
            ASSERT_TRUE(finished);
            EXPECT_EQ(writer->Push(Picture(0)), 1);
        } else {
            // The entry's sync comes first, beside the first pictures.
            for (int waited = 0; failed == 0 && waited < 10000; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            CFile::SetFaultHook({});
            // Shows that the folder's sync was really tried and failed; without it the checks
            // below would pass for a writer that never came to it.
            ASSERT_GT(failed.load(), 0);
            EXPECT_EQ(writer->Push(Picture(0)), 0);
            EXPECT_EQ(writer->GetState(), WM_Writer::writing);
        }
        writer->Stop();
        // The picture pushed after the failed file sync was refused, so 0 are written; after the
        // failed folder sync it goes into the file as usual.
        EXPECT_EQ(writer->GetFramesWritten(), c.ends ? 0 : 1);
        const QByteArray log = ReadAll(path + QStringLiteral(".log"));
        EXPECT_TRUE(log.contains(c.why)) << log.toStdString();
        EXPECT_EQ(log.contains(" Sync fails with 80004005"), c.ends) << log.toStdString();
    }
}

// A sync the disk holds for long holds no picture back: the writer takes
// every one as it comes, and none is left out for a backlog.
TEST(Writer, ASyncTheDiskHoldsLeavesOutNoPicture)
{
    const QString folder = vmtest::MakeTempFolder();
    const QString path = folder + QStringLiteral("/slow.wmv");
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> held{0};
    // Every sync of the file and of its folder waits until the test lets it go.
    CFile::SetFaultHook([&](CFile::Fault fault, const QString& at) {
        // Only syncs are held; other faults asked about return 0 at once, so the writes themselves
        // go on.
        if ((fault == CFile::Fault::Flush && at == path) || (fault == CFile::Fault::FolderFlush && at == folder)) {
            ++held;
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return release; });
        }
        return 0;
    });
    // Syncs that come after this also pass, because release stays true.
    const auto letGo = [&] {
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
    };
    const CRefPtr<WM_Writer> writer(new WM_Writer(path, Profile(160, 120, 8000), false));
    if (!WaitForState(*writer, WM_Writer::writing)) {
        // FAIL returns from the test and the writer's destructor waits for its thread. A sync
        // still held would keep that wait from ending, so it is let go first.
        letGo();
        FAIL() << "no file";
    }
    // Far more than the writer keeps of a backlog, and past several of its
    // sync intervals of media time, each taken before the next comes.
    constexpr int kPictures = 4 * WM_Writer::kKeepNewest;
    bool taken = true;
    for (int i = 0; i < kPictures && taken; ++i) {
        ASSERT_EQ(writer->Push(Picture(i * 40 * kMs)), 0);
        ASSERT_EQ(writer->Push({QByteArray(640, '\0'), i * 40 * kMs, 1}), 0);
        // Each pair must leave the ring while the syncs are still held. Waiting here also means
        // that a backlog could come only from the writer standing still, not from the test pushing
        // too fast.
        for (int waited = 0; writer->GetWaiting() > 0 && waited < 60000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        taken = writer->GetWaiting() == 0;
    }
    // Expected, not asserted, so that a failure still goes on to let the syncs go and stop the
    // writer.
    EXPECT_TRUE(taken) << "the writer waited for the disk";
    // At least one sync must really have been held, or the test would say nothing about a slow
    // disk.
    EXPECT_GE(held.load(), 1);
    // Before Stop, because the file cannot be finished while its sync is held. The hook is cleared
    // only after Stop, so syncs made at the end still find the locals it refers to.
    letGo();
    writer->Stop();
    CFile::SetFaultHook({});
    EXPECT_EQ(writer->GetFramesWritten(), kPictures);
    EXPECT_EQ(writer->GetSkipped(), 0);
    EXPECT_EQ(writer->TakeFrameTimes().size(), size_t(kPictures));
}
