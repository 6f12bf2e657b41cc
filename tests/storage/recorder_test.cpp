// The recorder over a driver whose frames the test pushes: what lands in
// the chunk and sync files, the start and stop rules, overruns and write
// failures.

#include "core/log/CLogFile.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/settings/Profile.h"
#include "model/CVideoSegmentArray.h"
#include "storage/CSyncFile.h"
#include "storage/ChunkFileHeader.h"
#include "storage/Recorder.h"
#include "storage/SampleConvert.h"
#include "tests/records/RecordsTestSupport.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TempLogFile.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>


using recordstest::Bytes;
using namespace storagetest;

namespace {

constexpr double kDay = 86400.0;

class RecorderTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        CFile::SetFaultHook({});
        recorder.reset();
        if (driver)
            driver->Release();
        EXPECT_TRUE(prompts.AllAnswered());
    }

    FakeDriver* MakeDriver(int channels, double rate, int ring = 65536, bool int32 = false)
    {
        driver = new FakeDriver(app.clock, channels, rate, ring, int32);
        app.driver = driver;
        return driver;
    }
    // Starts the recorder with \a view after \a frames frames, so that it
    // need not wait.
    void StartRunning(FakeView& view, int frames = 150)
    {
        driver->PushFrames(frames);
        ASSERT_EQ(recorder->StartRecorder(&view), 1);
    }
    // StartRunning, then a record; fails the test when none opens.
    CRefPtr<CChunk> StartRecording(FakeView& view, int frames = 150)
    {
        StartRunning(view, frames);
        CRefPtr<CChunk> chunk(recorder->StartRecord());
        EXPECT_TRUE(chunk);
        return chunk;
    }
    // \a polls of 10 frames each, each made durable before the next.
    void RecordAndSync(int polls)
    {
        for (int poll = 0; poll < polls; ++poll) {
            driver->PushFrames(10);
            recorder->Poll();
            recorder->WaitForSync();
        }
    }
    QStringList CacheFiles() const
    {
        return QDir(app.GetRecCachePath()).entryList(QDir::Files, QDir::Name);
    }
    // The int16 frames of the chunk file at \a path, after its header.
    std::vector<std::int16_t> Frames16(const QString& path, LONGLONG offset)
    {
        const QByteArray bytes = ReadAll(path).mid(offset);
        std::vector<std::int16_t> out(size_t(bytes.size()) / 2);
        std::memcpy(out.data(), bytes.constData(), out.size() * 2);
        return out;
    }

    FakeApp app;
    CScriptedPrompts prompts;
    FakeDriver* driver = nullptr;
    std::unique_ptr<Recorder> recorder = std::make_unique<Recorder>();
};

} // namespace

TEST(SampleConversion, SaturatesAndTruncates)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case16 {
        float in;
        std::int16_t out;
    };
    for (const Case16& c : {Case16{40000.0f, 32767}, {-40000.0f, -32767}, {-32767.5f, -32767},
                            {-32768.0f, -32767}, {32767.0f, 32767}, {32766.9f, 32766},
                            {1.9f, 1}, {-1.9f, -1}, {0.0f, 0}, {nan, -32767}, {inf, 32767},
                            {-inf, -32767}})
        EXPECT_EQ(FloatToSample16(c.in), c.out) << c.in;
    struct Case32 {
        float in;
        std::int32_t out;
    };
    for (const Case32& c : {Case32{3e9f, 2147483647}, {-3e9f, -2147483647},
                            {2147483648.0f, 2147483647}, {-2147483648.0f, -2147483647},
                            {2147483520.0f, 2147483520}, {-1.9f, -1}, {123456.7f, 123456},
                            {nan, -2147483647}, {-inf, -2147483647}})
        EXPECT_EQ(FloatToSample32(c.in), c.out) << c.in;

    // The block conversion agrees with the single one, also past a block
    // of eight and in its tail.
    std::vector<float> in;
    for (float v : {40000.0f, -40000.0f, -32767.5f, -32768.0f, 32767.0f, 32766.9f, 1.9f, -1.9f,
                    0.0f, nan, inf, -inf, 12.5f, -0.5f, 300.7f, -32766.2f, 5.0f, 77.7f, -9.9f})
        in.push_back(v);
    std::vector<std::int16_t> out(in.size());
    FloatsToSamples16(in.data(), out.data(), in.size());
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(out[i], FloatToSample16(in[i])) << i;
}

TEST_F(RecorderTest, FramesLandInTheChunkAndSyncFilesWithTheirExactBytes)
{
    MakeDriver(1, 200);
    FakeView view;
    StartRunning(view);
    EXPECT_EQ(recorder->GetFramePosition(), 150) << "what the ring held is skipped";
    driver->PushFrames(30);
    recorder->Poll();
    EXPECT_EQ(recorder->GetFramePosition(), 180);
    EXPECT_EQ(view.Delivered(), 1) << "monitoring without a record still tells the view";
    EXPECT_TRUE(CacheFiles().isEmpty());

    app.clock.Advance(1000);
    const CRefPtr<CChunk> chunk(recorder->StartRecord());
    ASSERT_TRUE(chunk);
    const QString path = app.GetRecCachePath() + QStringLiteral("/24-03-05__10-00-01.chunk");
    EXPECT_EQ(chunk->m_strFileName, path);
    EXPECT_EQ(CacheFiles(), (QStringList{"24-03-05__10-00-01.chunk", "24-03-05__10-00-01.sync"}));
    // Frame 180 is the next to drain: 0.9 s after the driver's start.
    const COleDateTime start = driver->StartTime() + COleDateTimeSpan(0.9 / kDay);
    EXPECT_NEAR(chunk->m_timeStart.m_dt, start.m_dt, 1e-11);
    EXPECT_EQ(chunk->m_nLeftMargin, 100);
    EXPECT_EQ(chunk->m_nLength, 1);
    EXPECT_EQ(chunk->m_nBytesPerSample, 2);
    EXPECT_EQ(recorder->GetRecordChunkStartFrame(0), 180);

    driver->PushValues({40000.0f, -40000.0f, -32767.5f, 1.9f, -1.9f,
                        std::numeric_limits<float>::quiet_NaN(), 12.0f});
    driver->Mark(180.0);
    driver->Mark(182.5);
    recorder->Poll();
    auto* event = new CVmEvent;
    event->m_strLabel = QStringLiteral("Spike");
    const CRefPtr<CVmEvent> held(event);
    app.clock.Advance(500);
    EXPECT_EQ(recorder->AddEvent(event), 0);
    EXPECT_EQ(event->m_time, app.clock.Now()) << "the caller's event gets the time too";
    EXPECT_EQ(recorder->GetChunkFileSize(), chunk->m_nFileOffset + 107 * 2);
    app.clock.Advance(500);
    const COleDateTime stop = app.clock.Now();
    recorder->StopRecord();
    recorder->WaitForSync();
    EXPECT_EQ(recorder->GetChunkFileSize(), 0);
    // The header gets the stop on the durable queue.
    recorder->WaitForSync();

    const QByteArray archived = Bytes()
                                    .w(16)
                                    .time(chunk->m_timeStart)
                                    .time(chunk->m_timeStart)
                                    .l(2)
                                    .ll(0)
                                    .d(200)
                                    .l(1)
                                    .l(100)
                                    .d(0.16)
                                    .raw(modeltest::Store(chunk->m_hookup))
                                    .w(1)
                                    .f(0.0f)
                                    .str(QStringLiteral("FakeDrv Version 6.0 Rev.1"));
    Bytes sync;
    sync.dw(0).f(0.0f).dw(0).f(2.5f);
    sync.dw(1).d(event->m_time.m_dt).l(-1).l(-1).dw(5).raw("Spike").dw(0);
    // After the archive, aligned: the notes of the boot it was written in
    // and of the sync file's durable size.
    const qsizetype padding = (8 - (24 + archived.size()) % 8) % 8;
    QByteArray boot = CFile::BootId();
    boot.resize(16, '\0');
    const QByteArray note = Bytes()
                                .raw(QByteArray(padding, '\0'))
                                .raw(QByteArray("BootId\0\0", 8))
                                .raw(boot)
                                .raw("SyncSize")
                                .ll(sync.bytes().size())
                                .bytes();
    Bytes file;
    file.dw(1).d(stop.m_dt).ll(24 + archived.size() + note.size() + 107 * 2);
    file.dw(DWORD(archived.size() + note.size()));
    file.raw(archived).raw(note);
    for (int k = 80; k < 180; ++k)
        file.s16(short(k * 10));
    for (short v : {32767, -32767, -32767, 1, -1, -32767, 12})
        file.s16(v);
    EXPECT_EQ(vmtest::ToHex(ReadAll(path)), vmtest::ToHex(file.bytes()));
    EXPECT_EQ(chunk->m_nFileOffset, 24 + archived.size() + note.size());

    EXPECT_EQ(vmtest::ToHex(ReadAll(CSyncFile::PathForChunk(path))), vmtest::ToHex(sync.bytes()));
    EXPECT_EQ(recorder->GetSyncMarks(), (std::vector<double>{180.0, 182.5}));

    const CRefPtr<CChunk> read(Recorder::ReadChunkHeader(path));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->m_nLength, 107);
    EXPECT_EQ(read->GetSampleCount(), 7);
    EXPECT_EQ(read->m_nFileOffset, chunk->m_nFileOffset);
    EXPECT_NEAR(read->m_timeEnd.m_dt, (chunk->m_timeStart + COleDateTimeSpan(7 / 200.0 / kDay)).m_dt,
                1e-11);
    EXPECT_EQ(read->m_strFileName, path);
    recorder->StopRecorder(&view);
}

TEST_F(RecorderTest, APartialFrameWaitsInTheRing)
{
    MakeDriver(3, 100);
    FakeView view;
    const CRefPtr<CChunk> chunk = StartRecording(view);
    ASSERT_TRUE(chunk);
    const LONGLONG data = chunk->m_nFileOffset + 100 * 6;

    driver->PushFrames(2);
    driver->PushPartial(2);
    recorder->Poll();
    EXPECT_EQ(recorder->GetFramePosition(), 152);
    EXPECT_EQ(recorder->GetChunkFileSize(), data + 2 * 6);
    driver->FinishPartial(2);
    recorder->Poll();
    EXPECT_EQ(recorder->GetChunkFileSize(), data + 3 * 6);
    recorder->StopRecord();
    recorder->WaitForSync();
    recorder->StopRecorder(&view);

    // A start while the driver is inside a frame skips only whole frames.
    driver->PushPartial(1);
    FakeView late;
    ASSERT_EQ(recorder->StartRecorder(&late), 1);
    EXPECT_EQ(recorder->GetFramePosition(), 153);
    driver->FinishPartial(1);
    float frame[3] = {};
    recorder->Poll();
    ASSERT_EQ(recorder->CopyFrames(frame, 153, 1), 1);
    EXPECT_EQ(frame[0], Sample(153, 0));
    EXPECT_EQ(frame[2], Sample(153, 2));
    recorder->StopRecorder(&late);

    const std::vector<std::int16_t> frames = Frames16(chunk->m_strFileName, data);
    ASSERT_EQ(frames.size(), 9u);
    for (int f = 0; f < 3; ++f)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(frames[size_t(f * 3 + c)], std::int16_t(Sample(150 + f, c))) << f << c;
}

TEST_F(RecorderTest, ViewsHearOfNewFramesAndOfALostDevice)
{
    MakeDriver(2, 100);
    FakeView view;
    StartRunning(view);
    recorder->Poll();
    EXPECT_EQ(view.Delivered(), 0) << "nothing new from a ready device: no message";
    driver->PushFrames(1);
    recorder->Poll();
    EXPECT_EQ(view.Delivered(), 1);
    driver->SetReady(false);
    recorder->Poll();
    EXPECT_EQ(view.Delivered(), 2) << "a device that is not ready is news";

    // A poll inside a poll does nothing.
    driver->SetReady(true);
    driver->PushFrames(5);
    std::int64_t nested = -1;
    view.onWindow = [&] {
        driver->PushFrames(1);
        recorder->Poll();
        nested = recorder->GetFramePosition();
    };
    recorder->Poll();
    EXPECT_EQ(nested, 156) << "the nested poll drained nothing";
    EXPECT_EQ(view.Delivered(), 3);
    view.onWindow = nullptr;
    recorder->Poll();
    EXPECT_EQ(recorder->GetFramePosition(), 157);
    recorder->StopRecorder(&view);
}

TEST_F(RecorderTest, ARingTheDriverRebuiltIsLetGoAndTheNextStartTakesTheNewOne)
{
    MakeDriver(3, 100);
    FakeView recording, monitoring;
    CRefPtr<CChunk> chunk = StartRecording(recording);
    ASSERT_EQ(recorder->StartRecorder(&monitoring), 1);
    driver->PushFrames(40);
    recorder->Poll();
    const std::int64_t drained = recorder->GetFramePosition();
    ASSERT_EQ(drained, 190);
    const int generation = recorder->GetRingGeneration();
    const int heard = recording.Delivered();

    // The device announces itself anew: nothing of the freed ring is read.
    driver->RebuildChain();
    driver->PushFrames(30);
    recorder->Poll();
    EXPECT_TRUE(recorder->IsRingReplaced());
    EXPECT_EQ(recorder->GetFramePosition(), drained);
    EXPECT_EQ(recorder->GetOldestFrame(), drained);
    std::vector<float> buffer(30);
    EXPECT_EQ(recorder->CopyFrames(buffer.data(), drained - 10, 10), 0);
    EXPECT_GT(recording.Delivered(), heard) << "the views hear of it";

    // The record keeps every frame of the old ring and closes as ever.
    const LONGLONG data = chunk->m_nFileOffset;
    recorder->StopRecord();
    recorder->WaitForSync();
    EXPECT_EQ(Frames16(chunk->m_strFileName, data).size(), size_t(40 + Recorder::kLeftMargin) * 3);

    // A view that starts again takes the new ring once no record drains
    // the old one; the other view finds another generation and follows.
    recorder->StopRecorder(&recording);
    EXPECT_TRUE(recorder->IsRingReplaced());
    driver->PushFrames(100);
    ASSERT_EQ(recorder->StartRecorder(&recording), 1);
    EXPECT_FALSE(recorder->IsRingReplaced());
    EXPECT_NE(recorder->GetRingGeneration(), generation);
    EXPECT_EQ(recorder->GetFramePosition(), 130);
    driver->PushFrames(5);
    recorder->Poll();
    EXPECT_EQ(recorder->GetFramePosition(), 135);
    ASSERT_EQ(recorder->CopyFrames(buffer.data(), 134, 1), 1);
    EXPECT_EQ(buffer[0], Sample(driver->Pushed() - 1, 0));
    recorder->StopRecorder(&monitoring);
    recorder->StopRecorder(&recording);
    EXPECT_EQ(recorder->IsRecording(), 0);
    EXPECT_EQ(driver->GetRefCount(), 1);
}

TEST_F(RecorderTest, StartAndStopOfTheRecorder)
{
    FakeView first, second;
    // Without a driver.
    prompts.ExpectMessageBox(QStringLiteral("Can't start recorder"), IDOK);
    EXPECT_EQ(recorder->StartRecorder(&first), 0);
    EXPECT_EQ(recorder->IsRecording(), 0);

    // With an empty hookup.
    MakeDriver(0, 100);
    prompts.ExpectMessageBox(QStringLiteral("hookup is empty"), IDOK);
    EXPECT_EQ(recorder->StartRecorder(&first), 0);
    driver->Release();

    // A device that is not ready while the start waits: no message.
    MakeDriver(2, 100);
    driver->SetReady(false);
    EXPECT_EQ(recorder->StartRecorder(&first), 0);
    EXPECT_EQ(driver->GetRefCount(), 1);
    driver->SetReady(true);

    // The first start waits for 100 drained frames.
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        while (!stop) {
            driver->PushFrames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const int started = recorder->StartRecorder(&first);
    const std::int64_t position = recorder->GetFramePosition();
    stop = true;
    producer.join();
    EXPECT_EQ(started, 1);
    EXPECT_GE(position, Recorder::kStartFrames);
    EXPECT_EQ(driver->GetRefCount(), 2);

    EXPECT_EQ(recorder->StartRecorder(&second), 1) << "a second view only registers";
    recorder->StopRecorder(&first);
    EXPECT_EQ(recorder->IsRecording(), 1);
    recorder->StopRecorder(&second);
    EXPECT_EQ(recorder->IsRecording(), 0);
    EXPECT_EQ(recorder->GetFramePosition(), 0);
    EXPECT_EQ(driver->GetRefCount(), 1);
}

TEST_F(RecorderTest, ASilentDeviceEndsTheStartAfterFiveSeconds)
{
    MakeDriver(2, 100);
    FakeView view;
    prompts.ExpectMessageBox(QStringLiteral("sends no data"), IDOK);
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(recorder->StartRecorder(&view), 0);
    EXPECT_GE(waited.elapsed(), Recorder::kStartTimeoutMs);
    EXPECT_EQ(recorder->IsRecording(), 0);
    EXPECT_EQ(driver->GetRefCount(), 1);
}

TEST_F(RecorderTest, OneRecordAtATime)
{
    MakeDriver(2, 100);
    FakeView view;
    StartRunning(view);

    // Too little room: nothing is created.
    app.diskRoom = false;
    prompts.ExpectMessageBox(QStringLiteral("Not enough disk room in \"") + app.GetRecCachePath(),
                             IDOK);
    EXPECT_EQ(recorder->StartRecord(), nullptr);
    EXPECT_TRUE(CacheFiles().isEmpty());
    app.diskRoom = true;

    const CRefPtr<CChunk> chunk(recorder->StartRecord());
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->m_nLeftMargin, 100);
    prompts.ExpectMessageBox(QStringLiteral("Another record"), IDOK);
    EXPECT_EQ(recorder->StartRecord(), nullptr);
    EXPECT_EQ(CacheFiles().size(), 2);
    recorder->StopRecord();
    recorder->WaitForSync();
    recorder->StopRecord(); // one too many: nothing happens
    EXPECT_FALSE(recorder->IsRecordOpen());

    // The next one gets files of its own.
    const CRefPtr<CChunk> next(recorder->StartRecord());
    ASSERT_TRUE(next);
    EXPECT_NE(next->m_strFileName, chunk->m_strFileName);
    EXPECT_TRUE(next->m_strFileName.endsWith(QStringLiteral("(2).chunk")));
    recorder->StopRecord();
    recorder->StopRecorder(&view);
}

TEST_F(RecorderTest, TheMarginIsWhatWasDrainedUpTo100Frames)
{
    MakeDriver(2, 100);
    FakeView view;
    // Right after the driver started: nothing drained before the start.
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        while (!stop) {
            driver->PushFrames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    ASSERT_EQ(recorder->StartRecorder(&view), 1);
    stop = true;
    producer.join();
    const std::int64_t drained = recorder->GetFramePosition();
    const CRefPtr<CChunk> chunk(recorder->StartRecord());
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->m_nLeftMargin, std::min<std::int64_t>(100, drained));
    recorder->StopRecord();
    recorder->WaitForSync();
    recorder->StopRecorder(&view);

    // A ring that holds fewer than 100 frames gives what it holds.
    driver->Release();
    MakeDriver(4, 100, 256);
    const CRefPtr<CChunk> small = StartRecording(view, 500);
    ASSERT_TRUE(small);
    EXPECT_LT(small->m_nLeftMargin, 64);
    EXPECT_GT(small->m_nLeftMargin, 60);
    recorder->StopRecord();
    recorder->WaitForSync();
    const std::vector<std::int16_t> frames =
        Frames16(small->m_strFileName, small->m_nFileOffset);
    ASSERT_EQ(frames.size(), size_t(small->m_nLeftMargin) * 4);
    EXPECT_EQ(frames.back(), std::int16_t(Sample(499, 3)));
    recorder->StopRecorder(&view);
}

TEST_F(RecorderTest, MarksAndEventsGoToTheLastSyncFileUntilTheNextRecord)
{
    MakeDriver(2, 100);
    FakeView view;
    const CRefPtr<CChunk> first = StartRecording(view);
    ASSERT_TRUE(first);
    driver->PushFrames(10);
    recorder->Poll();
    recorder->StopRecord();
    recorder->WaitForSync();
    // After the stop: still into the first sync file, relative to its start.
    driver->Mark(165.0);
    recorder->Poll();
    const CRefPtr<CVmEvent> after(new CVmEvent);
    after->m_time = COleDateTime(45000.0);
    after->m_nStateGroup = CVmEvent::kEyes;
    after->m_nStateValue = 1;
    recorder->AddEvent(after.get());

    const CRefPtr<CChunk> second(recorder->StartRecord());
    ASSERT_TRUE(second);
    driver->Mark(170.0);
    recorder->Poll();
    recorder->StopRecord();
    recorder->WaitForSync();
    recorder->StopRecorder(&view);

    std::vector<float> marks;
    CEventPtrArr events;
    CVideoSegmentArray videos;
    ReadSyncFile(first->m_strFileName, marks, events, videos);
    EXPECT_EQ(marks, std::vector<float>{15.0f});
    ASSERT_EQ(events.GetSize(), 1);
    EXPECT_EQ(events[0]->m_nStateGroup, CVmEvent::kEyes);
    ReadSyncFile(second->m_strFileName, marks, events, videos);
    EXPECT_EQ(marks, std::vector<float>{10.0f});
    EXPECT_EQ(recorder->GetEvents().GetSize(), 1);
    EXPECT_EQ(recorder->GetSyncMarks().size(), 2u);
}

TEST_F(RecorderTest, RemovingTheLastEventRestoresItsGroupsState)
{
    MakeDriver(2, 100);
    FakeView view;
    StartRunning(view);
    auto add = [&](double time, int group, int value) {
        const CRefPtr<CVmEvent> e(new CVmEvent);
        e->m_time = COleDateTime(time);
        e->m_nStateGroup = group;
        e->m_nStateValue = value;
        recorder->AddEvent(e.get());
    };
    add(1.0, CVmEvent::kEyes, 1);
    add(2.0, CVmEvent::kVigilance, 1);
    add(3.0, CVmEvent::kEyes, 0);
    add(4.0, CVmEvent::kLabel, -1);
    const CEventStateList& states = recorder->GetEventStates();

    recorder->RemoveLastEvent(); // a label: the states stay
    EXPECT_EQ(states.GetStateValue(CVmEvent::kEyes), 0);
    EXPECT_EQ(states.GetStateValue(CVmEvent::kVigilance), 1);
    recorder->RemoveLastEvent(); // eyes closed: back to open
    EXPECT_EQ(states.GetStateValue(CVmEvent::kEyes), 1);
    EXPECT_EQ(states.GetStateValue(CVmEvent::kVigilance), 1);
    recorder->RemoveLastEvent(); // the only vigilance event: no state left
    EXPECT_EQ(states.GetSize(), 1);
    EXPECT_EQ(states.GetStateValue(CVmEvent::kVigilance), -1);
    EXPECT_EQ(recorder->GetEvents().GetSize(), 1);
    recorder->StopRecorder(&view);
}

TEST_F(RecorderTest, AWriteFailureStopsTheRecordCleanlyWithOneMessage)
{
    MakeDriver(2, 100);
    FakeView view;
    const CRefPtr<CChunk> chunk = StartRecording(view);
    ASSERT_TRUE(chunk);
    driver->PushFrames(10);
    recorder->Poll();
    const LONGLONG before = recorder->GetChunkFileSize();

    // The disk fills: every further write of the chunk file fails.
    CFile::SetFaultHook([](CFile::Fault fault, const QString& path) {
        return fault == CFile::Fault::Write && path.endsWith(QStringLiteral(".chunk")) ? ENOSPC : 0;
    });
    prompts.ExpectMessageBox(QStringLiteral("Recording stopped: cannot write to \"")
                                 + chunk->m_strFileName,
                             IDOK);
    driver->PushFrames(10);
    recorder->Poll();
    EXPECT_TRUE(recorder->HasWriteFailed());
    EXPECT_EQ(recorder->GetChunkFileSize(), before) << "what the file holds";
    EXPECT_EQ(view.Delivered(), 3) << "the frames, and the failure, that the views stop the record";
    // The failed file's header is patched, or not, on the durable queue.
    recorder->WaitForSync();
    CFile::SetFaultHook({});

    // The guard was released: polls go on draining, silently.
    driver->PushFrames(10);
    recorder->Poll();
    EXPECT_EQ(recorder->GetFramePosition(), 180);
    EXPECT_EQ(view.Delivered(), 4);
    EXPECT_EQ(recorder->GetChunkFileSize(), before);
    recorder->StopRecord();
    recorder->WaitForSync();
    EXPECT_FALSE(recorder->IsRecordOpen());
    ASSERT_EQ(prompts.History().size(), 1u);

    // The header could not be patched: it claims what the start's sync
    // made durable (the margin, and the frames written before that sync
    // began), and while the machine runs the file is measured.
    const CRefPtr<CChunk> read(Recorder::ReadChunkHeader(chunk->m_strFileName));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetSampleCount(), 10);
    const ULONGLONG claimed = ValueAt<ULONGLONG>(ReadAll(chunk->m_strFileName), 12);
    EXPECT_TRUE(claimed == ULONGLONG(chunk->m_nFileOffset) + 100 * 4
                || claimed == ULONGLONG(chunk->m_nFileOffset) + 110 * 4)
        << claimed;

    // A new record works again.
    const CRefPtr<CChunk> next(recorder->StartRecord());
    ASSERT_TRUE(next);
    driver->PushFrames(5);
    recorder->Poll();
    recorder->StopRecord();
    recorder->WaitForSync();
    const CRefPtr<CChunk> nextRead(Recorder::ReadChunkHeader(next->m_strFileName));
    ASSERT_TRUE(nextRead);
    EXPECT_EQ(nextRead->GetSampleCount(), 5);
    recorder->StopRecorder(&view);
}

TEST_F(RecorderTest, TheFramesAreMadeDurableAwayFromThePollAndThenClaimedByTheHeader)
{
    MakeDriver(2, 100);
    FakeView view;
    const CRefPtr<CChunk> chunk = StartRecording(view);
    ASSERT_TRUE(chunk);
    recorder->WaitForSync(); // the start's
    // What reaches the chunk file's disk: each sync with the size claimed
    // by then, each claim with its size, and the thread each sync ran on.
    struct Step {
        CFile::Change::Kind kind;
        ULONGLONG claimed;
    };
    std::mutex stepsLock;
    std::vector<Step> steps;
    std::vector<bool> onPoll;
    const std::thread::id pollThread = std::this_thread::get_id();
    const QString path = chunk->m_strFileName;
    CFile::SetChangeHook([&](const CFile::Change& change) {
        if (change.path != path)
            return;
        std::lock_guard lock(stepsLock);
        if (change.kind == CFile::Change::Flush) {
            steps.push_back({change.kind, ValueAt<ULONGLONG>(ReadAll(path), ChunkFileHeader::kSizeOffset)});
            onPoll.push_back(std::this_thread::get_id() == pollThread);
        } else if (change.kind == CFile::Change::DurableWrite && change.offset == ChunkFileHeader::kSizeOffset) {
            ULONGLONG size = 0;
            std::memcpy(&size, change.data, sizeof size);
            steps.push_back({change.kind, size});
        }
    });
    const ULONGLONG frameBytes = 4;
    const ULONGLONG data = ULONGLONG(chunk->m_nFileOffset) + 100 * frameBytes; // with the margin
    for (int poll = 0; poll < 20; ++poll) { // 2 s of signal, 10 frames a poll, on a disk that keeps up
        driver->PushFrames(10);
        recorder->Poll();
        recorder->WaitForSync();
    }
    CFile::SetChangeHook({});
    // Every 0.4 s of frames, synced; then at once, with no sync of the file
    // between, the header's claim of them, durable as it is written.
    ASSERT_EQ(steps.size(), 10u);
    for (size_t i = 0; i < steps.size(); i += 2) {
        EXPECT_EQ(steps[i].kind, CFile::Change::Flush) << i;
        EXPECT_EQ(steps[i].claimed, data + (i / 2) * 40 * frameBytes) << i;
        EXPECT_EQ(steps[i + 1].kind, CFile::Change::DurableWrite) << i;
        EXPECT_EQ(steps[i + 1].claimed, data + (i / 2 + 1) * 40 * frameBytes) << i;
    }
    EXPECT_EQ(std::count(onPoll.begin(), onPoll.end(), true), 0);
    EXPECT_EQ(ValueAt<ULONGLONG>(ReadAll(path), ChunkFileHeader::kSizeOffset), data + 200 * frameBytes);

    // A run that ended without a stop: in the boot it was written in, every
    // frame written is the recorder's; after a restart only those claimed,
    // whatever the file's time says.
    driver->PushFrames(30);
    recorder->Poll();
    CFile file(path, CFile::modeRead | CFile::shareDenyNone);
    bool closed = true;
    EXPECT_EQ(ChunkFileHeader::TrustedSize(file, &closed), data + 230 * frameBytes);
    EXPECT_FALSE(closed);
    CFile::SetBootId(QByteArray(16, '\x5a'));
    EXPECT_EQ(ChunkFileHeader::TrustedSize(file, &closed), data + 200 * frameBytes);
    CFile::SetBootId({});
    const CRefPtr<CChunk> read(Recorder::ReadChunkHeader(path));
    EXPECT_FALSE(read) << "still being written";

    recorder->StopRecord();
    recorder->WaitForSync();
    EXPECT_EQ(ChunkFileHeader::TrustedSize(file, &closed), data + 230 * frameBytes);
    EXPECT_TRUE(closed);
    recorder->StopRecorder(&view);
}

TEST_F(RecorderTest, ASlowSignalIsStillMadeDurableOnceAnIntervalOfTheClockPassed)
{
    MakeDriver(2, 100);
    FakeView view;
    const CRefPtr<CChunk> chunk = StartRecording(view);
    ASSERT_TRUE(chunk);
    recorder->WaitForSync(); // the start's
    std::atomic<int> flushes {0};
    CFile::SetFaultHook([&](CFile::Fault fault, const QString& path) {
        if (fault == CFile::Fault::Flush && path == chunk->m_strFileName)
            ++flushes;
        return 0;
    });
    // A frame every quarter interval: far fewer than an interval's worth of
    // signal, so only the clock can call for a sync (one flush each, the
    // claim after it durable as written).
    std::vector<int> seen;
    for (int poll = 0; poll < 8; ++poll) {
        driver->PushFrames(1);
        app.clock.Advance(Recorder::kSyncIntervalMs / 4);
        recorder->Poll();
        recorder->WaitForSync();
        seen.push_back(flushes.load());
    }
    CFile::SetFaultHook({});
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 2}));
    EXPECT_FALSE(recorder->HasWriteFailed());
    recorder->StopRecord();
    recorder->StopRecorder(&view);
}

TEST_F(RecorderTest, TheHeaderClaimsTheSyncRecordsMadeDurableAlsoAfterTheStop)
{
    MakeDriver(2, 100);
    FakeView view;
    const CRefPtr<CChunk> chunk = StartRecording(view);
    ASSERT_TRUE(chunk);
    const QString syncPath = CSyncFile::PathForChunk(chunk->m_strFileName);
    auto addEvent = [&](const char* label) {
        CVmEvent event;
        event.m_strLabel = QString::fromLatin1(label);
        recorder->AddEvent(&event);
    };
    // As a restart after a power cut reads the sync file, whose pages past
    // what was made durable came back as zeros.
    auto eventsAfterACut = [&] {
        QFile file(syncPath);
        EXPECT_TRUE(file.open(QIODevice::Append));
        file.write(QByteArray(64, '\0'));
        file.close();
        const ScopedRestart restart;
        std::vector<float> marks;
        CEventPtrArr events;
        CVideoSegmentArray videos;
        ReadSyncFile(chunk->m_strFileName, marks, events, videos);
        EXPECT_TRUE(marks.empty());
        return events.GetSize();
    };
    addEvent("synced");
    for (int poll = 0; poll < 5; ++poll) { // on a disk that keeps up
        driver->PushFrames(10);
        recorder->Poll();
        recorder->WaitForSync();
    }
    addEvent("not yet synced");
    EXPECT_EQ(eventsAfterACut(), 1);
    // Truncated back, as the recorder left it: the stop syncs and claims all.
    ASSERT_TRUE(QFile::resize(syncPath, QFileInfo(syncPath).size() - 64));
    recorder->StopRecord();
    recorder->WaitForSync();
    addEvent("after the stop");
    EXPECT_EQ(eventsAfterACut(), 2);
    ASSERT_TRUE(QFile::resize(syncPath, QFileInfo(syncPath).size() - 64));
    // The recorder's end makes the last one durable and claims it too.
    recorder->StopRecorder(&view);
    recorder.reset();
    EXPECT_EQ(eventsAfterACut(), 3);
}

// Also one of the start's: the record begins before its files are durable
// (the window does not wait for the disk), and stops when they cannot be.
TEST_F(RecorderTest, ASyncThatFailsIsToldAndStopsTheRecord)
{
    struct Case {
        CFile::Fault fault;
        const char* file; // how the failing path ends
        int nth;          // which of its operations fails
    };
    const Case cases[] = {
        {CFile::Fault::Flush, ".chunk", 1},        // the header and margin
        {CFile::Fault::DurableWrite, ".chunk", 1}, // the header's claim of them
        {CFile::Fault::Flush, ".chunk", 2},        // the periodic sync
        {CFile::Fault::DurableWrite, ".chunk", 2}, // the header's claim of its frames
        {CFile::Fault::DurableWrite, ".chunk", 3}, // and of the sync file
        {CFile::Fault::Flush, ".sync", 1},
    };
    MakeDriver(2, 100);
    FakeView view;
    StartRunning(view);
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(int(c.fault)).arg(QLatin1String(c.file)).arg(c.nth).toStdString());
        int seen = 0;
        const QString cache = app.GetRecCachePath();
        CFile::SetFaultHook([&](CFile::Fault fault, const QString& path) {
            const bool match = fault == c.fault
                               && (c.fault == CFile::Fault::FolderFlush ? path == cache
                                                                        : path.endsWith(QLatin1String(c.file)));
            return match && ++seen == c.nth ? EIO : 0;
        });
        prompts.ExpectMessageBox(QStringLiteral("cannot write"), IDOK);
        const CRefPtr<CChunk> chunk(recorder->StartRecord());
        ASSERT_TRUE(chunk);
        RecordAndSync(10);
        EXPECT_TRUE(recorder->HasWriteFailed());
        recorder->StopRecord();
        recorder->WaitForSync();
        EXPECT_FALSE(recorder->IsRecordOpen());
        CFile::SetFaultHook({});
        ASSERT_TRUE(prompts.AllAnswered());
    }
    recorder->StopRecorder(&view);
}

// The record's folder cannot be synced (one that may be written but not
// listed): a line in the main log and a word in the status bar, once for
// the chunk and the sync file made in it; the record goes on.
TEST_F(RecorderTest, AFolderThatCannotBeSyncedCostsALogLineAndAWordNotTheRecord)
{
    const vmtest::TempLogFile log(MainLog(), QStringLiteral("vm.log"));
    MakeDriver(2, 100);
    FakeView view;
    StartRunning(view);
    const QString cache = QDir(app.GetRecCachePath()).absolutePath();
    std::atomic<int> folderSyncs{0};
    CFile::SetFaultHook([&](CFile::Fault fault, const QString& path) {
        if (fault != CFile::Fault::FolderFlush || path != cache)
            return 0;
        ++folderSyncs;
        return EACCES;
    });
    const CRefPtr<CChunk> chunk(recorder->StartRecord());
    ASSERT_TRUE(chunk);
    RecordAndSync(10);
    EXPECT_FALSE(recorder->HasWriteFailed());
    recorder->StopRecord();
    recorder->WaitForSync();
    CFile::SetFaultHook({});
    EXPECT_EQ(folderSyncs.load(), 1);
    const CRefPtr<CChunk> read(Recorder::ReadChunkHeader(chunk->m_strFileName));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetSampleCount(), 100);
    QCoreApplication::processEvents();
    ASSERT_EQ(app.notices.size(), 1);
    EXPECT_TRUE(app.notices[0].first.contains(QDir::toNativeSeparators(cache))) << app.notices[0].first.toStdString();
    EXPECT_FALSE(app.notices[0].second);
    EXPECT_TRUE(log.Text().contains(cache + QStringLiteral(": the entries of the files in it could not be made "
                                                           "durable")))
        << log.Text().toStdString();
}

// A record's close fails on the disk only once the next record began: the
// user hears of it, and the next record goes on.
TEST_F(RecorderTest, AFailureOfAnEndedRecordStopsNothingOfTheNext)
{
    MakeDriver(2, 100);
    FakeView view;
    const CRefPtr<CChunk> first = StartRecording(view);
    ASSERT_TRUE(first);
    const QString firstSync = CSyncFile::PathForChunk(first->m_strFileName);
    driver->PushFrames(20);
    recorder->Poll();
    recorder->WaitForSync();
    {
        HeldDisk held(std::this_thread::get_id(), false);
        CFile::Fault failing = CFile::Fault::Open; // none until the next record began
        std::mutex failingMutex;
        held.Before([&](CFile::Fault fault, const QString& path) {
            const std::lock_guard lock(failingMutex);
            return fault == failing && path == firstSync ? EIO : 0;
        });
        recorder->StopRecord();
        const CRefPtr<CChunk> next(recorder->StartRecord());
        ASSERT_TRUE(next);
        {
            const std::lock_guard lock(failingMutex);
            failing = CFile::Fault::Flush;
        }
        held.LetGo();
        app.WaitUntilDurable();
    }
    prompts.ExpectMessageBox(QStringLiteral("I/O error"), IDOK);
    driver->PushFrames(20);
    recorder->Poll();
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompts.AllAnswered());
    EXPECT_TRUE(recorder->IsRecordOpen());
    EXPECT_FALSE(recorder->HasWriteFailed());
    recorder->StopRecord();
    recorder->WaitForSync();
}

TEST_F(RecorderTest, AFailureOfOneWritePatchesTheHeader)
{
    MakeDriver(2, 100);
    FakeView view;
    const CRefPtr<CChunk> chunk = StartRecording(view);
    ASSERT_TRUE(chunk);
    driver->PushFrames(7);
    recorder->Poll();
    int writes = 0;
    CFile::SetFaultHook([&writes](CFile::Fault fault, const QString& path) {
        if (fault != CFile::Fault::Write || !path.endsWith(QStringLiteral(".chunk")))
            return 0;
        return ++writes == 1 ? EIO : 0;
    });
    prompts.ExpectMessageBox(QStringLiteral("Recording stopped"), IDOK);
    driver->PushFrames(3);
    recorder->Poll();
    CFile::SetFaultHook({});
    recorder->StopRecord();
    recorder->WaitForSync();
    const QByteArray bytes = ReadAll(chunk->m_strFileName);
    EXPECT_EQ(ValueAt<ULONGLONG>(bytes, 12), ULONGLONG(bytes.size()));
    const CRefPtr<CChunk> read(Recorder::ReadChunkHeader(chunk->m_strFileName));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetSampleCount(), 7);
    recorder->StopRecorder(&view);
}

TEST_F(RecorderTest, AnOverrunEndsTheChunkAndStartsAnotherWithTrueTimes)
{
    // A ring of 256 samples holds 64 frames of 4 channels.
    MakeDriver(4, 100, 256);
    FakeView view;
    const CRefPtr<CChunk> first = StartRecording(view, 100);
    ASSERT_TRUE(first);
    driver->PushFrames(20);
    recorder->Poll();
    // 100 frames arrive before the next poll: 36 of them are overwritten.
    driver->PushFrames(100);
    driver->Mark(230.0);
    recorder->Poll();
    ASSERT_EQ(recorder->GetRecordChunkCount(), 2);
    CChunk* second = recorder->GetRecordChunk(1);
    EXPECT_EQ(recorder->GetRecordChunk(0), first.get());
    EXPECT_NE(second->m_strFileName, first->m_strFileName);
    const std::int64_t secondStart = recorder->GetRecordChunkStartFrame(1);
    EXPECT_GT(secondStart, 120);
    EXPECT_LE(secondStart, 157);
    EXPECT_EQ(second->m_nLeftMargin, 0);
    // The first chunk ends after its 20 frames; the second starts at the
    // time of its own first frame.
    EXPECT_EQ(first->m_nLength, first->m_nLeftMargin + 20);
    const COleDateTime t0 = driver->StartTime();
    EXPECT_NEAR(first->m_timeEnd.m_dt, (t0 + COleDateTimeSpan(120 / 100.0 / kDay)).m_dt, 1e-11);
    EXPECT_NEAR(second->m_timeStart.m_dt,
                (t0 + COleDateTimeSpan(double(secondStart) / 100.0 / kDay)).m_dt, 1e-11);
    const CRefPtr<CChunk> kept(second);
    driver->PushFrames(10);
    recorder->Poll();
    recorder->StopRecord();
    recorder->WaitForSync();
    recorder->StopRecorder(&view);

    const CRefPtr<CChunk> a(Recorder::ReadChunkHeader(first->m_strFileName));
    const CRefPtr<CChunk> b(Recorder::ReadChunkHeader(kept->m_strFileName));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetSampleCount(), 20);
    EXPECT_NEAR(a->m_timeEnd.m_dt, first->m_timeEnd.m_dt, 1e-11);
    EXPECT_EQ(b->GetSampleCount(), 220 - secondStart + 10);
    EXPECT_NEAR(b->m_timeStart.m_dt, kept->m_timeStart.m_dt, 1e-11);
    // Each frame holds what the driver sent for it.
    const std::vector<std::int16_t> frames = Frames16(kept->m_strFileName, b->m_nFileOffset);
    ASSERT_EQ(frames.size(), size_t(b->GetSampleCount()) * 4);
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(frames[i], std::int16_t(Sample(secondStart + std::int64_t(i / 4), int(i % 4))))
            << i;
    // The mark went to the new chunk's sync file, counted from its start.
    std::vector<float> marks;
    CEventPtrArr events;
    CVideoSegmentArray videos;
    ReadSyncFile(kept->m_strFileName, marks, events, videos);
    EXPECT_EQ(marks, std::vector<float>{float(230 - secondStart)});
}

TEST_F(RecorderTest, ThirtyTwoBitSamples)
{
    MakeDriver(2, 100, 65536, true);
    FakeView view;
    const CRefPtr<CChunk> chunk = StartRecording(view, 100);
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->m_b32Bit, 1);
    EXPECT_EQ(chunk->m_nBytesPerSample, 8);
    driver->PushValues({3e9f, -2.5f});
    recorder->Poll();
    recorder->StopRecord();
    recorder->WaitForSync();
    const QByteArray bytes = ReadAll(chunk->m_strFileName);
    const qsizetype data = chunk->m_nFileOffset + 100 * 8;
    EXPECT_EQ(ValueAt<std::int32_t>(bytes, data), 2147483647);
    EXPECT_EQ(ValueAt<std::int32_t>(bytes, data + 4), -2);
    const CRefPtr<CChunk> read(Recorder::ReadChunkHeader(chunk->m_strFileName));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->m_b32Bit, 1);
    EXPECT_EQ(read->GetSampleCount(), 1);
    recorder->StopRecorder(&view);
}

TEST_F(RecorderTest, CopyFramesGivesOnlyFramesTheRingHolds)
{
    MakeDriver(2, 100, 64); // 32 frames
    FakeView view;
    EXPECT_EQ(recorder->CopyFrames(nullptr, 0, 1), 0) << "not running";
    StartRunning(view, 100);
    driver->PushFrames(10);
    recorder->Poll();
    ASSERT_EQ(recorder->GetFramePosition(), 110);
    float buffer[64] = {};
    EXPECT_EQ(recorder->CopyFrames(buffer, 105, 10), 5) << "clipped at the frames drained";
    EXPECT_EQ(buffer[0], Sample(105, 0));
    EXPECT_EQ(buffer[9], Sample(109, 1));
    EXPECT_EQ(recorder->CopyFrames(buffer, 110, 1), 0);
    EXPECT_EQ(recorder->GetOldestFrame(), 79);
    EXPECT_EQ(recorder->CopyFrames(buffer, 79, 2), 2);
    EXPECT_EQ(recorder->CopyFrames(buffer, 78, 2), 0) << "overwritten in the ring";
    recorder->StopRecorder(&view);
}

TEST_F(RecorderTest, TextCopyOfTheSamples)
{
    const QString text = vmtest::MakeTempFolder() + QStringLiteral("/samples.txt");
    {
        QFile old(text);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("kept");
    }
    WriteProfileString(QStringLiteral("Recorder"), QStringLiteral("RecorderTextOutputFile"), text);
    MakeDriver(2, 250);
    FakeView view;
    const CRefPtr<CChunk> chunk = StartRecording(view);
    ASSERT_TRUE(chunk);
    driver->PushValues({10.0f, -3.0f, 7.0f, 8.0f});
    recorder->Poll();
    recorder->StopRecord();
    recorder->WaitForSync();
    recorder->StopRecorder(&view);
    WriteProfileString(QStringLiteral("Recorder"), QStringLiteral("RecorderTextOutputFile"), {});

    // Gain 0.5, offset 1: 10 -> 6, -3 -> -0.5 -> 0 (toward zero).
    const QString expected = QStringLiteral("kept\r\n\r\nStart at 05.03.2024 10:00:00.000, "
                                            "Fs=250.000000, nChnl=2\r\nE1\tE2\t\r\n"
                                            "6\t0\t\r\n4\t5\t\r\n");
    EXPECT_EQ(QString::fromLatin1(ReadAll(text)), expected);
}

TEST_F(RecorderTest, DriverPropertiesOnlyWhileStopped)
{
    MakeDriver(2, 100);
    recorder->EditDriverProperties();
    EXPECT_EQ(driver->m_propertiesEdited, 1);
    FakeView view;
    StartRunning(view);
    prompts.ExpectMessageBox(QStringLiteral("you mast stop recording"), IDOK);
    recorder->EditDriverProperties();
    EXPECT_EQ(driver->m_propertiesEdited, 1);
    recorder->StopRecorder(&view);
}
