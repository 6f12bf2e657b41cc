// The EEG view live, over a driver the test feeds: Monitor, Record and Stop
// with the wait for a device, the repaint of the newest strip, the growth
// of the recorded chunk, the stop on a full disk, the refusal of a second
// recording, the suspension around a rewrite and the automatic impedance
// check.

#include "core/drawing/SmoothLines.h"
#include "core/log/CLogFile.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "core/messages/CCmdUI.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "core/messages/UpdateHints.h"
#include "acquisition/ui/CNoDeviceDlg.h"
#include "display/ui/CVmView.h"
#include "display/ui/EEGWnd.h"
#include "storage/Recorder.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/model/MontageTestSupport.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPaintEvent>
#include <QTest>

#include <cerrno>

using namespace displaytest;
using namespace storagetest;

namespace {

constexpr double kRate = 250;     // Hz: 0.4 px a frame at 100 px/s
constexpr int kPaneWidth = 730;   // of an 800 px view with the label column

class ViewLiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_smooth = g_nSmoothLines.exchange(0);
        driver = new FakeDriver(app.clock, 2, kRate);
        app.driver = driver;
        app.recorder = &recorder;
        driver->SetReady(true);
        driver->PushFrames(150);
        doc.OnNewDocument();
        other.OnNewDocument();
    }
    void TearDown() override
    {
        views.clear();
        driver->Release();
        EXPECT_TRUE(prompts.AllAnswered());
        g_nSmoothLines = m_smooth;
    }
    int m_smooth = 0;
    CVmView& MakeView(CVmDoc* record = nullptr)
    {
        views.push_back(std::make_unique<CVmView>(record ? record : &doc));
        CVmView& view = *views.back();
        view.resize(800, 400);
        view.OnInitialUpdate();
        view.RecalcLayout();
        return view;
    }
    // Frames arrive; the recorder drains them and tells the live views.
    void Frames(int count)
    {
        driver->PushFrames(count);
        recorder.Poll();
        for (auto& view : views)
            QCoreApplication::sendPostedEvents(view.get());
    }
    static int Check(CVmView& view, UINT id)
    {
        CCmdUI ui(id);
        view.OnUpdateCommand(id, ui);
        return ui.Check().value_or(-1);
    }
    // Monitor, Record, Stop.
    static std::array<int, 3> Checks(CVmView& view)
    {
        return {Check(view, ID_EEG_MONITOR), Check(view, ID_EEG_RECORD), Check(view, ID_EEG_STOP)};
    }
    static void Send(CVmView& view, UINT message) { sendAppMessage(&view, message); }
    CChunk* LastChunk(CVmDoc& record) { return record.m_Chunks[record.m_Chunks.GetSize() - 1]; }

    montagetest::ScopedMontageLibrary library;
    TestViewServices services;
    FakeApp app;
    CScriptedPrompts prompts{vmtest::FailTest};
    FakeDriver* driver = nullptr;
    Recorder recorder;
    CVmDoc doc;
    CVmDoc other;
    std::vector<std::unique_ptr<CVmView>> views;
};

using Marks = std::array<int, 3>;

} // namespace

TEST_F(ViewLiveTest, RecordWaitsForTheDeviceThenMonitorAndStop)
{
    CVmView& view = MakeView();
    EXPECT_EQ(Checks(view), (Marks{0, 0, 1}));

    // No device: Record waits, checked, and says so.
    driver->SetReady(false);
    view.OnCommand(ID_EEG_RECORD);
    EXPECT_EQ(view.m_nPendingStart, 2);
    EXPECT_EQ(Checks(view), (Marks{0, 1, 0}));
    EXPECT_TRUE(view.GetNoDeviceDlg()->isVisible());
    EXPECT_EQ(recorder.IsRecording(), 0);
    // A wake-up without a device changes nothing.
    view.OnNewData();
    EXPECT_EQ(view.m_nPendingStart, 2);

    // The device comes: its first wake-up starts monitoring and recording
    // without another command.
    driver->SetReady(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.IsRecording(); }, 3000));
    EXPECT_EQ(view.m_nPendingStart, 0);
    EXPECT_FALSE(view.GetNoDeviceDlg()->isVisible());
    EXPECT_EQ(Checks(view), (Marks{1, 1, 0}));
    EXPECT_TRUE(doc.IsRecording());
    EXPECT_EQ(services.powerSavingHeld, 1);
    ASSERT_EQ(doc.m_Chunks.GetSize(), 1);
    ASSERT_EQ(view.GetLiveRecorder(), &recorder);

    // Monitor while recording stops the recording only; the chunk keeps
    // every frame written.
    Frames(500);
    view.OnCommand(ID_EEG_MONITOR);
    EXPECT_FALSE(view.IsRecording());
    EXPECT_FALSE(doc.IsRecording());
    EXPECT_EQ(view.GetLiveRecorder(), &recorder);
    EXPECT_EQ(Checks(view), (Marks{1, 0, 0}));
    EXPECT_GE(LastChunk(doc)->m_nLength, 500);

    // Stop clears everything.
    view.OnCommand(ID_EEG_STOP);
    EXPECT_EQ(view.GetLiveRecorder(), nullptr);
    EXPECT_EQ(recorder.IsRecording(), 0);
    EXPECT_EQ(services.powerSavingHeld, 0);
    EXPECT_EQ(Checks(view), (Marks{0, 0, 1}));

    // Stop also cancels a wait; and leaves full screen when idle.
    driver->SetReady(false);
    view.OnCommand(ID_EEG_MONITOR);
    EXPECT_EQ(Checks(view), (Marks{1, 0, 0}));
    services.fullScreen = true;
    view.OnCommand(ID_EEG_STOP);
    EXPECT_EQ(view.m_nPendingStart, 0);
    EXPECT_FALSE(view.GetNoDeviceDlg()->isVisible());
    EXPECT_FALSE(services.fullScreen);
    driver->SetReady(true);
    QTest::qWait(700);
    EXPECT_EQ(view.GetLiveRecorder(), nullptr);
}

// The driver's worker may rebuild its hookup at any time: the view, its
// live drawing and the recorder read it only under the driver's lock and
// never change it. The record carries the view's montage all the same.
TEST_F(ViewLiveTest, TheDriversHookupIsReadUnderItsLockAndLeftAsItIs)
{
    driver->checkHookupLock = true;
    CVmView& view = MakeView();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_NE(view.GetCurrentMontage(), nullptr);
    CMontage shown;
    shown.Copy(*view.GetCurrentMontage());
    ASSERT_GT(shown.GetTraceCount(), 0);
    view.OnCommand(ID_EEG_RECORD);
    ASSERT_TRUE(view.IsRecording());
    Frames(250);
    QApplication::processEvents();
    // A rebuild meanwhile leaves the live view's electrodes whole.
    driver->RenameElectrodes(QStringLiteral("N"));
    Frames(250);
    QApplication::processEvents();
    const CHookup* live = view.GetHookup();
    ASSERT_NE(live, nullptr);
    ASSERT_EQ(live->GetSize(), 2);
    EXPECT_EQ(live->GetAt(1)->m_strName, QStringLiteral("E2"));
    view.OnCommand(ID_EEG_STOP);

    EXPECT_EQ(driver->unlockedHookupReads, 0);
    CHookup hookup;
    ASSERT_TRUE(driver->CopyHookup(hookup));
    EXPECT_EQ(hookup.m_montage.GetTraceCount(), 0) << "the view wrote the driver's hookup";
    ASSERT_EQ(doc.m_Chunks.GetSize(), 1);
    EXPECT_TRUE(LastChunk(doc)->m_hookup.m_montage.IsEqual(shown));
    EXPECT_EQ(LastChunk(doc)->m_hookup.GetAt(1)->m_strName, QStringLiteral("E2"));
}

// While nothing is recorded a new window's electrodes come from the
// driver's hookup, read under the driver's lock.
TEST_F(ViewLiveTest, WithoutARecordingTheDriversHookupIsReadUnderItsLock)
{
    driver->checkHookupLock = true;
    CVmView& view = MakeView();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();
    ASSERT_EQ(doc.m_Chunks.GetSize(), 0);
    ASSERT_FALSE(view.IsRecording());
    const CHookup* hookup = view.GetHookup();
    ASSERT_NE(hookup, nullptr);
    ASSERT_EQ(hookup->GetSize(), 2);
    EXPECT_EQ(hookup->GetAt(1)->m_strName, QStringLiteral("E2"));
    EXPECT_EQ(driver->unlockedHookupReads, 0);
}

TEST_F(ViewLiveTest, StopOfAnUnrecordedViewLeavesTheRecordUnmodified)
{
    CVmView& view = MakeView();
    doc.SetModifiedFlag(false);
    view.OnCommand(ID_EEG_MONITOR);
    view.OnCommand(ID_EEG_STOP);
    view.OnCommand(ID_EEG_STOP);
    EXPECT_FALSE(doc.IsModified());
    view.OnCommand(ID_EEG_RECORD);
    view.OnCommand(ID_EEG_STOP);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(ViewLiveTest, EachStepRepaintsTheNewestStripAndGrowsTheChunk)
{
    CVmView& view = MakeView();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.OnCommand(ID_EEG_RECORD);
    ASSERT_TRUE(view.IsRecording());
    QApplication::processEvents();
    PaintSpy spy;
    view.GetEegWnd()->installEventFilter(&spy);

    // 3 frames: one pixel, the half frame carried.
    const double start = view.GetDisplay().m_dDrawnFrame;
    Frames(3);
    EXPECT_EQ(view.GetDisplay().m_nWriteX, 1);
    EXPECT_DOUBLE_EQ(view.GetDisplay().m_dDrawnFrame, start + 2.5);
    // A second: 100 px more; only the strip from the old write position
    // less one to the new one plus ten repaints.
    QApplication::processEvents();
    spy.region = QRegion();
    Frames(250);
    EXPECT_EQ(view.GetDisplay().m_nWriteX, 101);
    QApplication::processEvents();
    EXPECT_EQ(spy.region.boundingRect(), QRect(0, 0, 111, view.GetEegWnd()->height()));

    // The chunk's length follows the chunk file: frames and end time.
    CChunk* chunk = LastChunk(doc);
    const LONGLONG frames = (recorder.GetChunkFileSize() - chunk->m_nFileOffset) / chunk->m_nBytesPerSample;
    EXPECT_EQ(chunk->m_nLength, frames);
    EXPECT_GE(frames, 253);
    EXPECT_NEAR((chunk->m_timeEnd - chunk->m_timeStart).GetTotalSeconds(),
                double(chunk->GetSampleCount()) / kRate, 1e-3);

    // The sweep wraps at the pane's right edge: the old sweep's end first.
    Frames(int((kPaneWidth - 101 + 5) * 2.5));
    EXPECT_EQ(view.GetDisplay().m_nWriteX, 5);
}

TEST_F(ViewLiveTest, ScrollModeKeepsTheWritePositionAtTheRightEdge)
{
    services.scrolling = true;
    CVmView& view = MakeView();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.OnCommand(ID_EEG_MONITOR);
    Frames(int(kPaneWidth * 2.5) + 25);
    EXPECT_EQ(view.GetDisplay().m_nWriteX, kPaneWidth);
    Frames(25);
    EXPECT_EQ(view.GetDisplay().m_nWriteX, kPaneWidth);
    // The drawing keeps its place on the record's time axis.
    EXPECT_EQ(view.GetDisplay().GetDrawOffset(), 20);
}

TEST_F(ViewLiveTest, AFullDiskStopsLogsAndSays)
{
    const QString log = vmtest::MakeTempFolder() + QStringLiteral("/vm.log");
    MainLog().Open(log);
    MainLog().SetEnabled(true);
    CVmView& view = MakeView();
    view.OnCommand(ID_EEG_RECORD);
    ASSERT_TRUE(view.IsRecording());
    Frames(100);
    app.diskRoom = false;
    const QString text = QStringLiteral("Not enough disk room in \"%1\"").arg(app.GetRecCachePath());
    prompts.ExpectMessageBox(text, IDOK);
    Frames(100);
    EXPECT_EQ(view.GetLiveRecorder(), nullptr);
    EXPECT_FALSE(doc.IsRecording());
    // What was recorded stays.
    ASSERT_EQ(doc.m_Chunks.GetSize(), 1);
    EXPECT_GE(doc.m_Chunks[0]->m_nLength, 200);
    MainLog().Close();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(u' ' + text));
}

// A write that fails, on this thread or on the durable queue's, stops the
// whole record as Stop does: the view and its buttons show it stopped, one
// box says what failed, and the record can start again at once. Nothing
// but the window's own events brings the failure.
TEST_F(ViewLiveTest, AFailedWriteStopsTheWholeRecordAndRecordingStartsAgain)
{
    struct Case {
        const char* name;
        CFile::Fault fault;
        const char* file;
    };
    const Case cases[] = {
        {"a write of the frames", CFile::Fault::Write, ".chunk"},
        {"the sync of the frames", CFile::Fault::Flush, ".chunk"},
        {"the claim of the frames", CFile::Fault::DurableWrite, ".chunk"},
        {"the sync of the sync file", CFile::Fault::Flush, ".sync"},
    };
    CVmView& view = MakeView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.OnCommand(ID_EEG_RECORD);
        ASSERT_TRUE(view.IsRecording());
        Frames(100);
        app.WaitUntilDurable();
        const qsizetype chunks = doc.m_Chunks.GetSize();
        CFile::SetFaultHook([&](CFile::Fault fault, const QString& path) {
            return fault == c.fault && path.endsWith(QLatin1String(c.file)) ? EIO : 0;
        });
        prompts.ExpectMessageBox(QStringLiteral("Recording stopped: cannot write to \""), IDOK);
        for (int poll = 0; poll < 20 && view.IsRecording(); ++poll) {
            app.clock.Advance(Recorder::kSyncIntervalMs);
            Frames(100);
            app.WaitUntilDurable();
            QCoreApplication::processEvents();
            for (auto& each : views)
                QCoreApplication::sendPostedEvents(each.get());
        }
        CFile::SetFaultHook({});
        EXPECT_FALSE(view.IsRecording());
        EXPECT_EQ(Checks(view), (Marks{0, 0, 1})) << "stopped, as Escape leaves it";
        EXPECT_FALSE(doc.IsRecording());
        EXPECT_FALSE(recorder.IsRecordOpen());
        ASSERT_TRUE(prompts.AllAnswered());
        EXPECT_EQ(doc.m_Chunks.GetSize(), chunks) << "what was recorded stays";
        // F6 again.
        view.OnCommand(ID_EEG_RECORD);
        ASSERT_TRUE(view.IsRecording());
        Frames(25);
        EXPECT_EQ(doc.m_Chunks.GetSize(), chunks + 1);
        EXPECT_FALSE(recorder.HasWriteFailed());
        view.OnCommand(ID_EEG_STOP);
        EXPECT_FALSE(doc.IsRecording());
    }
}

TEST_F(ViewLiveTest, ASecondRecordIsRefusedWhileOneRecords)
{
    CVmView& first = MakeView();
    CVmView& second = MakeView(&other);
    first.OnCommand(ID_EEG_RECORD);
    ASSERT_TRUE(first.IsRecording());
    prompts.ExpectMessageBox(QStringLiteral("Stop that recording before recording into this one"), IDOK);
    second.OnCommand(ID_EEG_RECORD);
    EXPECT_FALSE(second.IsRecording());
    EXPECT_EQ(second.GetLiveRecorder(), &recorder) << "it monitors";
    EXPECT_EQ(other.m_Chunks.GetSize(), 0);
    // Both see the frames; only the first record takes them.
    Frames(250);
    EXPECT_GE(LastChunk(doc)->m_nLength, 250);
    EXPECT_EQ(second.GetDisplay().m_nWriteX, 100);
    // Once the first stops, the second records.
    first.OnCommand(ID_EEG_STOP);
    second.OnCommand(ID_EEG_RECORD);
    EXPECT_TRUE(second.IsRecording());
    EXPECT_EQ(other.m_Chunks.GetSize(), 1);
}

TEST_F(ViewLiveTest, AnExistingFileIsWrittenOnlyWhenTheUserAgrees)
{
    CVmView& view = MakeView();
    doc.SetPathName(QStringLiteral("/records/old.tarvik_eeg"));
    doc.m_bWriteConfirmed = 0;
    prompts.ExpectMessageBox(QStringLiteral("earlier created file</records/old.tarvik_eeg>"), IDCANCEL);
    view.OnCommand(ID_EEG_RECORD);
    EXPECT_EQ(view.GetLiveRecorder(), nullptr);
    EXPECT_EQ(doc.m_bWriteConfirmed, 0);
    prompts.ExpectMessageBox(QStringLiteral("earlier created file"), IDOK);
    view.OnCommand(ID_EEG_RECORD);
    EXPECT_TRUE(view.IsRecording());
    EXPECT_EQ(doc.m_bWriteConfirmed, 1);
}

TEST_F(ViewLiveTest, ARewriteStopsTheRecordingAndItGoesOnInANewChunk)
{
    CVmView& view = MakeView();
    view.OnCommand(ID_EEG_RECORD);
    Frames(250);
    Send(view, WM_VIEW_SUSPEND);
    EXPECT_FALSE(view.IsRecording());
    EXPECT_FALSE(doc.IsRecording());
    EXPECT_FALSE(recorder.IsRecordOpen());
    EXPECT_EQ(view.GetLiveRecorder(), &recorder) << "monitoring goes on";
    EXPECT_GE(doc.m_Chunks[0]->m_nLength, 250) << "the chunk took every frame";
    Frames(100);
    Send(view, WM_VIEW_RESUME);
    EXPECT_TRUE(view.IsRecording());
    ASSERT_EQ(doc.m_Chunks.GetSize(), 2);
    Frames(250);
    EXPECT_GE(doc.m_Chunks[1]->m_nLength, 250);
    // A resume without its suspend does nothing; a monitoring view stays so.
    view.OnCommand(ID_EEG_MONITOR);
    Send(view, WM_VIEW_SUSPEND);
    Send(view, WM_VIEW_RESUME);
    Send(view, WM_VIEW_RESUME);
    EXPECT_FALSE(view.IsRecording());
    EXPECT_EQ(doc.m_Chunks.GetSize(), 2);
}

TEST_F(ViewLiveTest, ADriverChangeRestartsWhatRan)
{
    CVmView& view = MakeView();
    view.OnCommand(ID_EEG_RECORD);
    Frames(100);
    // The device went: the record stops and waits for it.
    driver->SetReady(false);
    view.OnUpdate(nullptr, HINT_DRIVER_CHANGED, nullptr);
    EXPECT_EQ(view.GetLiveRecorder(), nullptr);
    EXPECT_FALSE(doc.IsRecording());
    EXPECT_EQ(view.m_nPendingStart, 2);
    driver->SetReady(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.IsRecording(); }, 3000));
    EXPECT_EQ(doc.m_Chunks.GetSize(), 2);
    // A monitoring view monitors again at once with a device.
    view.OnCommand(ID_EEG_MONITOR);
    view.OnUpdate(nullptr, HINT_DRIVER_CHANGED, nullptr);
    EXPECT_EQ(view.GetLiveRecorder(), &recorder);
    EXPECT_FALSE(view.IsRecording());
}

TEST_F(ViewLiveTest, AnAmplifierThatAnnouncesItselfAnewIsRecordedOnInANewChunk)
{
    CVmView& view = MakeView();
    CVmView& second = MakeView();
    view.OnCommand(ID_EEG_RECORD);
    second.OnCommand(ID_EEG_MONITOR);
    Frames(100);
    driver->RebuildChain();
    Frames(150);
    EXPECT_TRUE(recorder.IsRingReplaced());
    // The recording view is met first, as the active one is.
    Send(view, WM_VIEW_IDLE);
    Send(second, WM_VIEW_IDLE);
    EXPECT_FALSE(recorder.IsRingReplaced());
    EXPECT_TRUE(view.IsRecording());
    EXPECT_EQ(second.GetLiveRecorder(), &recorder);
    ASSERT_EQ(doc.m_Chunks.GetSize(), 2);
    EXPECT_GE(doc.m_Chunks[0]->m_nLength, 100) << "the frames before the rebuild";
    Frames(50);
    EXPECT_GE(doc.m_Chunks[1]->m_nLength, 50);
    // Both views draw from the same ring again: nothing starts anew.
    const std::int64_t position = recorder.GetFramePosition();
    Send(view, WM_VIEW_IDLE);
    Send(second, WM_VIEW_IDLE);
    EXPECT_EQ(recorder.GetFramePosition(), position);
    EXPECT_EQ(doc.m_Chunks.GetSize(), 2);
}

TEST_F(ViewLiveTest, ClosingARecordingViewClosesTheRecord)
{
    CVmView& view = MakeView();
    view.OnCommand(ID_EEG_RECORD);
    Frames(250);
    views.clear();
    EXPECT_FALSE(doc.IsRecording());
    EXPECT_EQ(recorder.IsRecording(), 0);
    EXPECT_FALSE(recorder.IsRecordOpen());
    EXPECT_GE(doc.m_Chunks[0]->m_nLength, 250);
    EXPECT_EQ(services.powerSavingHeld, 0);
}

TEST_F(ViewLiveTest, TheAutomaticImpedanceCheck)
{
    services.autoImpedance = {true, 10, 5};
    CVmView& view = MakeView();
    view.OnCommand(ID_EEG_MONITOR);
    // Closed for 600 s: not yet; for 601 s: the view opens it.
    services.impedanceSeconds = 600;
    Frames(10);
    EXPECT_EQ(services.impedanceToggles, 0);
    services.impedanceSeconds = 601;
    Frames(10);
    EXPECT_TRUE(services.impedanceOpen);
    EXPECT_TRUE(view.m_bAutoImpedance);
    // Open for 5 s: not yet; for 6 s: the view closes it.
    services.impedanceSeconds = 5;
    Frames(10);
    EXPECT_TRUE(services.impedanceOpen);
    services.impedanceSeconds = 6;
    Frames(10);
    EXPECT_FALSE(services.impedanceOpen);
    EXPECT_FALSE(view.m_bAutoImpedance);
    // One the user opened stays open; Stop closes one the view opened.
    services.impedanceOpen = true;
    services.impedanceSeconds = 60;
    Frames(10);
    EXPECT_TRUE(services.impedanceOpen);
    services.impedanceOpen = false;
    services.impedanceSeconds = 700;
    Frames(10);
    EXPECT_TRUE(services.impedanceOpen);
    view.OnCommand(ID_EEG_STOP);
    EXPECT_FALSE(services.impedanceOpen);
    // Off: nothing.
    services.autoImpedance.on = false;
    services.impedanceToggles = 0;
    view.OnCommand(ID_EEG_MONITOR);
    Frames(10);
    EXPECT_EQ(services.impedanceToggles, 0);
}

TEST_F(ViewLiveTest, ListWindowsMakeRoomForRecording)
{
    CVmView& view = MakeView();
    // Without "DoLayout" only the add-event list comes with recording.
    view.OnCommand(ID_EEG_RECORD);
    EXPECT_EQ(services.listWindows, (std::array<int, 5>{-1, -1, -1, -1, 1}));
    view.OnCommand(ID_EEG_STOP);
    EXPECT_EQ(services.listWindows, (std::array<int, 5>{-1, -1, -1, -1, 1}));
    services.doLayout = true;
    view.OnCommand(ID_EEG_RECORD);
    EXPECT_EQ(services.listWindows, (std::array<int, 5>{0, 0, 0, 0, 1}));
    view.OnCommand(ID_EEG_STOP);
    EXPECT_EQ(services.listWindows, (std::array<int, 5>{1, 0, 1, 0, 0}));
}

TEST_F(ViewLiveTest, KeysOfTheView)
{
    CVmView& view = MakeView();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.activateWindow();
    view.GetEegWnd()->setFocus();
    QTest::keyClick(view.GetEegWnd(), Qt::Key_F5);
    EXPECT_EQ(view.GetLiveRecorder(), &recorder);
    QTest::keyClick(view.GetEegWnd(), Qt::Key_F6);
    EXPECT_TRUE(view.IsRecording());
    QTest::keyClick(view.GetEegWnd(), Qt::Key_Escape);
    EXPECT_EQ(view.GetLiveRecorder(), nullptr);
}
