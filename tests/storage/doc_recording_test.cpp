// A document records through the recorder: nested starts and stops, what
// each tick takes up, overruns, and the record saved as a container.

#include "core/messages/CScriptedPrompts.h"
#include "core/messages/UpdateHints.h"
#include "platform/DurableQueue.h"
#include "storage/CDocumentView.h"
#include "storage/CVmDoc.h"
#include "storage/Recorder.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace storagetest;

namespace {

constexpr double kDay = 86400.0;

// Notes the undo points instead of keeping a journal.
class RecordingDoc : public CVmDoc
{
public:
    struct Point {
        int kind;
        QString name;
        qsizetype chunks; // in the document when the point was taken
    };
    void AutoSave(int kind, const QString& name) override
    {
        points.push_back({kind, name, m_Chunks.GetSize()});
    }
    std::vector<Point> points;
};

class HintView : public CDocumentView
{
public:
    void OnUpdate(CDocumentView*, UINT hint, CObject*) override { hints.push_back(hint); }
    std::vector<UINT> hints;
};

CVmEvent* Label(const char* text)
{
    auto* event = new CVmEvent;
    event->m_strLabel = QString::fromLatin1(text);
    return event;
}

class DocRecording : public ::testing::Test
{
protected:
    void SetUp() override { app.recorder = recorder.get(); }
    void TearDown() override
    {
        recorder->StopRecorder(&view);
        recorder.reset();
        if (driver)
            driver->Release();
        EXPECT_TRUE(prompts.AllAnswered());
    }
    // A running recorder over a driver of \a channels channels at 100 Hz.
    void Run(int channels = 3, int ring = 65536, int frames = 150)
    {
        driver = new FakeDriver(app.clock, channels, 100, ring);
        app.driver = driver;
        driver->PushFrames(frames);
        ASSERT_EQ(recorder->StartRecorder(&view), 1);
        doc.AddView(&updates);
    }
    // The recorder takes a copy of the event.
    void AddEvent(const char* text)
    {
        const CRefPtr<CVmEvent> event(Label(text));
        recorder->AddEvent(event.get());
    }
    // Frames arrive, the recorder drains them, the view's tick follows.
    void Tick(int frames)
    {
        driver->PushFrames(frames);
        recorder->Poll();
        doc.WriteSync();
    }

    FakeApp app;
    CScriptedPrompts prompts{vmtest::FailTest};
    std::unique_ptr<Recorder> recorder = std::make_unique<Recorder>();
    FakeDriver* driver = nullptr;
    FakeView view;
    RecordingDoc doc;
    HintView updates;
};

TEST_F(DocRecording, OnlyTheOutermostStopClosesTheRecord)
{
    Run();
    EXPECT_EQ(doc.StartRecord(), 1);
    EXPECT_EQ(doc.StartRecord(), 1);
    EXPECT_EQ(doc.m_nRecordCount, 2);
    ASSERT_EQ(doc.m_Chunks.GetSize(), 1);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(updates.hints, std::vector<UINT>{HINT_RECORD_CHANGED});

    doc.StopRecord();
    EXPECT_EQ(doc.m_nRecordCount, 1);
    EXPECT_TRUE(recorder->IsRecordOpen());
    doc.StopRecord();
    EXPECT_EQ(doc.m_nRecordCount, 0);
    EXPECT_FALSE(recorder->IsRecordOpen());
    doc.StopRecord(); // one too many: nothing happens
    EXPECT_EQ(doc.m_nRecordCount, 0);

    // Before the chunk joined, a recovery point with it, the redo point.
    ASSERT_EQ(doc.points.size(), 3u);
    EXPECT_EQ(doc.points[0].kind, 1);
    EXPECT_EQ(doc.points[0].name, QStringLiteral("Undo record EEG"));
    EXPECT_EQ(doc.points[0].chunks, 0);
    EXPECT_EQ(doc.points[1].kind, 0);
    EXPECT_EQ(doc.points[1].chunks, 1);
    EXPECT_EQ(doc.points[2].kind, 2);
    EXPECT_EQ(doc.points[2].name, QStringLiteral("Redo record EEG"));
}

TEST_F(DocRecording, ARefusedStartLeavesTheDocumentAlone)
{
    // The recorder does not run yet.
    EXPECT_EQ(doc.StartRecord(), 0);
    Run();
    app.diskRoom = false;
    prompts.ExpectMessageBox(QStringLiteral("Not enough disk room"), IDOK);
    EXPECT_EQ(doc.StartRecord(), 0);
    EXPECT_EQ(doc.m_nRecordCount, 0);
    EXPECT_EQ(doc.m_Chunks.GetSize(), 0);
    EXPECT_TRUE(doc.points.empty()) << "no undo point for a record that never began";
    EXPECT_TRUE(updates.hints.empty());
    EXPECT_FALSE(doc.IsModified());

    // Another document's record is open: one record at a time.
    app.diskRoom = true;
    RecordingDoc other;
    ASSERT_EQ(other.StartRecord(), 1);
    prompts.ExpectMessageBox(QStringLiteral("Another record"), IDOK);
    EXPECT_EQ(doc.StartRecord(), 0);
    EXPECT_EQ(doc.m_Chunks.GetSize(), 0);
    other.StopRecord();
}

// Why a record did not start is told while the durable queue goes on: the
// queue, held while a start posts its first steps, waits for no answer.
TEST_F(DocRecording, ARefusedStartIsToldWhileTheDurableQueueGoesOn)
{
    Run();
    app.diskRoom = false;
    // The user's answer comes only once a step posted meanwhile ran.
    struct Asking final : CUserPrompts {
        Asking() : previous(SetUserPrompts(this)) {}
        ~Asking() override { SetUserPrompts(previous); }
        int MessageBox(QWidget*, const QString& text, const QString&, UINT) override
        {
            struct Ran {
                std::mutex mutex;
                std::condition_variable changed;
                bool ran = false;
            };
            const auto step = std::make_shared<Ran>();
            queue->Post([step] {
                const std::lock_guard lock(step->mutex);
                step->ran = true;
                step->changed.notify_all();
            });
            std::unique_lock lock(step->mutex);
            ranMeanwhile = step->changed.wait_for(lock, std::chrono::minutes(1), [&] { return step->ran; });
            shown << text;
            return IDOK;
        }
        QString OpenFileName(QWidget*, const FileDialogRequest&) override { return {}; }
        QString SaveFileName(QWidget*, const FileDialogRequest&) override { return {}; }
        QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
        int Choice(QWidget*, const QString&, const QString&, const QStringList&, int) override { return -1; }

        CUserPrompts* previous;
        std::shared_ptr<DurableQueue> queue;
        QStringList shown;
        bool ranMeanwhile = false;
    } asking;
    asking.queue = app.GetDurableQueue();
    EXPECT_EQ(doc.StartRecord(), 0);
    ASSERT_EQ(asking.shown.size(), 1);
    EXPECT_TRUE(asking.shown[0].contains(QStringLiteral("Not enough disk room")));
    EXPECT_TRUE(asking.ranMeanwhile) << "the queue waited for the answer";
}

TEST_F(DocRecording, TheFirstRecordSetsTheRecordStart)
{
    Run();
    const COleDateTime first = app.clock.Now();
    ASSERT_EQ(doc.StartRecord(), 1);
    doc.StopRecord();
    EXPECT_EQ(doc.m_StartTime, first);
    app.clock.Advance(60000);
    ASSERT_EQ(doc.StartRecord(), 1);
    doc.StopRecord();
    EXPECT_EQ(doc.m_StartTime, first);
    ASSERT_EQ(doc.m_Chunks.GetSize(), 2);
    EXPECT_NE(doc.m_Chunks[0]->m_strFileName, doc.m_Chunks[1]->m_strFileName);
}

TEST_F(DocRecording, ATickTakesOnlyWhatArrivedSinceItsRecordStarted)
{
    Run();
    // Monitoring before the record: an event and a mark the record must not
    // take.
    AddEvent("before");
    driver->Mark(120.0);
    driver->PushFrames(10);
    recorder->Poll();

    ASSERT_EQ(doc.StartRecord(), 1);
    const std::int64_t start = recorder->GetFramePosition();
    EXPECT_EQ(doc.m_nRecStartFrame, start);
    CChunk* chunk = doc.m_Chunks[0];
    ASSERT_EQ(chunk->m_nLeftMargin, 100);

    driver->Mark(double(start));
    driver->Mark(double(start) + 25.5);
    app.clock.Advance(200);
    AddEvent("during");
    Tick(40);
    EXPECT_EQ(chunk->m_nLength, 100 + 40);
    EXPECT_NEAR(chunk->m_timeEnd.m_dt, (chunk->m_timeStart + COleDateTimeSpan(0.4 / kDay)).m_dt,
                1e-11);
    // The chunk's own first value, then the marks from the start frame on.
    EXPECT_EQ(chunk->m_syncValues, (std::vector<float>{0.0f, 0.0f, 25.5f}));
    ASSERT_EQ(doc.m_Events.GetSize(), 1);
    EXPECT_EQ(doc.m_Events[0]->m_strLabel, QStringLiteral("during"));
    EXPECT_NE(doc.m_Events[0], recorder->GetEvents()[1]) << "the document keeps a copy";
    EXPECT_EQ(updates.hints.back(), HINT_NEW_DATA);

    Tick(25);
    EXPECT_EQ(chunk->m_nLength, 100 + 65);
    EXPECT_EQ(chunk->m_syncValues.size(), 3u);
    EXPECT_EQ(doc.m_Events.GetSize(), 1);
    doc.StopRecord();
}

TEST_F(DocRecording, EveryNewEventIsTakenOnce)
{
    Run();
    ASSERT_EQ(doc.StartRecord(), 1);
    AddEvent("A");
    Tick(5);
    ASSERT_EQ(doc.m_Events.GetSize(), 1);
    // The view takes its last event back from both lists, and a new one
    // comes before the next tick.
    recorder->RemoveLastEvent();
    doc.m_Events.RemoveAt(0);
    app.clock.Advance(1000);
    AddEvent("B");
    // One dated before B lands before it in the recorder's list.
    CVmEvent* early = Label("early");
    early->m_time = app.clock.Now() - COleDateTimeSpan(0.5 / kDay);
    const CRefPtr<CVmEvent> held(early);
    recorder->AddEvent(early);
    Tick(5);
    ASSERT_EQ(doc.m_Events.GetSize(), 2);
    EXPECT_EQ(doc.m_Events[0]->m_strLabel, QStringLiteral("early"));
    EXPECT_EQ(doc.m_Events[1]->m_strLabel, QStringLiteral("B"));
    Tick(5);
    EXPECT_EQ(doc.m_Events.GetSize(), 2);
    doc.StopRecord();
}

TEST_F(DocRecording, TheStopTakesTheFramesOfTheLastPoll)
{
    Run();
    ASSERT_EQ(doc.StartRecord(), 1);
    Tick(10);
    driver->PushFrames(30);
    recorder->Poll(); // its message to the view is not handled yet
    doc.StopRecord();
    EXPECT_EQ(doc.m_Chunks[0]->m_nLength, 100 + 40);
    EXPECT_EQ(doc.m_Chunks[0]->GetSampleCount(), 40);
}

TEST_F(DocRecording, AnOverrunAddsTheChunkThatGoesOn)
{
    // A ring of 256 samples holds 64 frames of 4 channels.
    Run(4, 256, 100);
    ASSERT_EQ(doc.StartRecord(), 1);
    Tick(20);
    driver->PushFrames(100); // 36 frames are overwritten before the poll
    driver->Mark(230.0);
    recorder->Poll();
    doc.WriteSync();
    ASSERT_EQ(doc.m_Chunks.GetSize(), 2);
    // A recovery point holds the chunk that goes on.
    EXPECT_EQ(doc.points.back().kind, 0);
    EXPECT_EQ(doc.points.back().chunks, 2);
    CChunk* first = doc.m_Chunks[0];
    CChunk* second = doc.m_Chunks[1];
    EXPECT_EQ(second, recorder->GetRecordChunk(1));
    const std::int64_t secondStart = recorder->GetRecordChunkStartFrame(1);
    EXPECT_EQ(first->GetSampleCount(), 20);
    EXPECT_EQ(second->GetSampleCount(), 220 - secondStart);
    EXPECT_EQ(second->m_syncValues, (std::vector<float>{0.0f, float(230 - secondStart)}));
    EXPECT_EQ(first->m_syncValues, std::vector<float>{0.0f});
    Tick(10);
    doc.StopRecord();
    EXPECT_EQ(second->GetSampleCount(), 220 - secondStart + 10);
    EXPECT_EQ(first->GetSampleCount(), 20);
}

TEST_F(DocRecording, ARecordSavedAsAContainerHoldsItsFrames)
{
    Run(3);
    const QString path = QDir(vmtest::MakeTempFolder()).filePath(QStringLiteral("r.tarvik_eeg"));
    std::int64_t first = 0;
    {
        RecordingDoc recorded;
        ASSERT_EQ(recorded.StartRecord(), 1);
        first = recorder->GetFramePosition() - recorded.m_Chunks[0]->m_nLeftMargin;
        for (int i = 0; i < 5; ++i) {
            driver->PushFrames(20);
            recorder->Poll();
            recorded.WriteSync();
        }
        recorded.StopRecord();
        ASSERT_TRUE(recorded.OnSaveDocument4(path));
    }
    CVmDoc doc2;
    ASSERT_TRUE(doc2.OpenContainer(path));
    ASSERT_EQ(doc2.m_Chunks.GetSize(), 1);
    CChunk* chunk = doc2.m_Chunks[0];
    EXPECT_EQ(chunk->m_nLength, 200);
    EXPECT_EQ(chunk->GetSampleCount(), 100);
    EXPECT_EQ(chunk->m_strFileName, path);
    ASSERT_GE(chunk->SeekData(chunk->GetDataPosition(0)), 0);
    std::vector<std::int16_t> frames(200 * 3);
    ASSERT_EQ(chunk->GetDataFile()->Read(frames.data(), qint64(frames.size() * 2)),
              qint64(frames.size() * 2));
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(frames[i], std::int16_t(Sample(first + std::int64_t(i / 3), int(i % 3)))) << i;
}

TEST(DocContent, EmptyMeansNoChunkHoldsAFrame)
{
    CVmDoc doc;
    EXPECT_TRUE(doc.IsEmpty());
    auto* chunk = new CChunk;
    doc.m_Chunks.Add(chunk);
    doc.m_Chunks.Add(new CChunk);
    EXPECT_TRUE(doc.IsEmpty());
    chunk->m_nLength = 1;
    EXPECT_FALSE(doc.IsEmpty());
}

TEST(DocContent, EventStatesAtATime)
{
    CVmDoc doc;
    const COleDateTime t0(2024, 3, 5, 10, 0, 0);
    auto add = [&](int seconds, int group, int value) {
        auto* e = new CVmEvent;
        e->m_time = t0 + COleDateTimeSpan(0, 0, 0, seconds);
        e->m_nStateGroup = group;
        e->m_nStateValue = value;
        doc.m_Events.InsertSorted(e);
    };
    add(1, CVmEvent::kEyes, 1);
    add(2, CVmEvent::kLabel, 0);
    add(3, CVmEvent::kEyes, 0);
    add(4, CVmEvent::kVigilance, 2);
    CEventStateList states;
    doc.GetEventStates(t0 + COleDateTimeSpan(0, 0, 0, 3), states);
    EXPECT_EQ(states.GetSize(), 1);
    EXPECT_EQ(states.GetStateValue(CVmEvent::kEyes), 0);
    EXPECT_EQ(states.GetStateValue(CVmEvent::kVigilance), -1);
    doc.GetEventStates(t0, states);
    EXPECT_EQ(states.GetSize(), 0);
}

} // namespace
