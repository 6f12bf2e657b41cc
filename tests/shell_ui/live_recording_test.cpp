// Live monitoring and recording through the application with the demo
// driver, offscreen: the commands of the main window start and stop it,
// and the saved record holds what the live view showed.

#include "acquisition/CVmDrv.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "core/settings/Profile.h"
#include "display/ui/CVmView.h"
#include "shell/CAppSettings.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CDateStatusBar.h"
#include "shell/ui/CMainFrame.h"
#include "storage/CVmDoc.h"
#include "tests/shell_ui/FrameTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <cmath>

using namespace frametest;

namespace {

void FailTest(const QString& message)
{
    ADD_FAILURE() << message.toStdString();
}

CVmView* ViewOf(QMdiSubWindow* window)
{
    auto* frame = qobject_cast<CChildFrame*>(window);
    return frame ? qobject_cast<CVmView*>(frame->GetActiveView()) : nullptr;
}

// Plain samples: no filter, so that the live and the file cache agree.
void Unfiltered(CVmView& view)
{
    CEegDisplay& display = view.GetDisplay();
    display.m_dLowPass = 0;
    display.m_dHighPass = 0;
    display.m_bNotch50 = 0;
}

} // namespace

TEST(LiveRecording, MonitorRecordStopSaveAndReopen)
{
    WriteProfileInt(kProductSection, QStringLiteral("DriverNumber"), 140);
    CScriptedPrompts prompts(FailTest);
    CVmApp app;
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_TRUE(app.IsDeviceReady());
    const double rate = app.GetDriver()->GetSampleRate();
    ASSERT_GT(rate, 0);
    ASSERT_EQ(app.GetMdiArea()->subWindowList().size(), 1);
    QMdiSubWindow* window = app.GetMdiArea()->subWindowList()[0];
    app.GetMdiArea()->setActiveSubWindow(window);
    CVmView* view = ViewOf(window);
    ASSERT_TRUE(view);
    CVmDoc* doc = view->GetDocument();
    Unfiltered(*view);
    CCommandRouter& commands = app.GetMainFrame()->GetRouter();

    // Monitor through the main window's command routing.
    ASSERT_TRUE(commands.OnCommand(ID_EEG_MONITOR));
    ASSERT_EQ(view->GetLiveRecorder(), app.GetRecorder());
    Spin(2000);
    EXPECT_GT(view->GetDisplay().m_nWriteX, 0) << "the pane advanced";
    EXPECT_EQ(doc->m_Chunks.GetSize(), 0);

    commands.OnCommand(ID_EEG_RECORD);
    ASSERT_TRUE(view->IsRecording());
    QElapsedTimer recording;
    recording.start();
    Spin(3000);

    // What the live view shows of the record: a second of its samples.
    Recorder& recorder = *app.GetRecorder();
    CLiveSampleCache& live = view->GetDisplay().GetLiveCache();
    const std::int64_t recordStart = recorder.GetRecordChunkStartFrame(0);
    const int span = int(rate);
    const CEegViewParams params = *view->GetViewParams();
    const int traces = params.m_Montage.GetTraceCount();
    ASSERT_GT(traces, 0);
    std::vector<float> shown(size_t(span) * size_t(traces));
    live.ReadSamples(params, recordStart - live.GetStartFrame() + span, span, shown.data());

    commands.OnCommand(ID_EEG_STOP);
    const double seconds = recording.elapsed() / 1000.0;
    EXPECT_EQ(view->GetLiveRecorder(), nullptr);
    EXPECT_FALSE(doc->IsRecording());
    ASSERT_EQ(doc->m_Chunks.GetSize(), 1);

    // Saved, closed and opened again.
    const QString path = vmtest::MakeTempFolder(QStringLiteral("live")) + QStringLiteral("/live.tarvik_eeg");
    ASSERT_TRUE(doc->OnSaveDocument4(path));
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(app.GetMdiArea()->subWindowList().isEmpty());
    app.OpenDocumentFile(path);
    ASSERT_EQ(app.GetMdiArea()->subWindowList().size(), 1);
    CVmView* reopened = ViewOf(app.GetMdiArea()->subWindowList()[0]);
    ASSERT_TRUE(reopened);
    ASSERT_EQ(reopened->GetDocument()->m_Chunks.GetSize(), 1);
    const CChunk* chunk = reopened->GetDocument()->m_Chunks[0];
    // About the time recorded; the last poll may lag a little on a loaded
    // machine.
    EXPECT_NEAR(double(chunk->GetSampleCount()), seconds * rate, 0.5 * rate + 10);
    EXPECT_NEAR((chunk->m_timeEnd - chunk->m_timeStart).GetTotalSeconds(),
                double(chunk->GetSampleCount()) / rate, 1e-3);

    // The file cache over the chunk gives what the live cache showed.
    Unfiltered(*reopened);
    const CEegViewParams fileParams = *reopened->GetViewParams();
    ASSERT_EQ(fileParams.m_Montage.GetTraceCount(), traces);
    ASSERT_EQ(reopened->GetDisplay().GetFileCacheCount(), 1);
    std::vector<float> stored(shown.size());
    reopened->GetDisplay().GetFileCache(0)->ReadSamples(fileParams, span, span, stored.data());
    double largest = 0, differs = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        largest = std::max(largest, double(std::fabs(shown[i])));
        differs = std::max(differs, double(std::fabs(shown[i] - stored[i])));
    }
    EXPECT_GT(largest, 0) << "a signal, not zeros";
    // The chunk file keeps whole device steps, cut toward zero: a trace of
    // two electrodes may differ by less than a step of each, and no more (a
    // frame's shift would be most of the signal's range).
    double step = 0;
    for (int e = 0; e < chunk->m_hookup.GetSize(); ++e)
        step = std::max(step, std::fabs(chunk->m_hookup.GetAt(e)->m_dGain));
    EXPECT_LT(differs, 2 * step) << "largest sample " << largest;
    EXPECT_TRUE(prompts.AllAnswered());
    app.ExitInstance();
}

TEST(LiveRecording, WithoutADeviceTheStartWaitsOnTheStatusBar)
{
    CScriptedPrompts prompts(FailTest);
    FrameApp app;
    ASSERT_TRUE(app.InitInstance({}));
    auto* driver = new shelltest::FakeDriver(QStringLiteral("Amp"));
    driver->SetState(1); // loading its configuration
    app.SetDriver(driver);
    ASSERT_FALSE(app.IsDeviceReady());
    QMdiSubWindow* window = app.GetMdiArea()->subWindowList().value(0);
    app.GetMdiArea()->setActiveSubWindow(window);
    CVmView* view = ViewOf(window);
    ASSERT_TRUE(view);
    CCommandRouter& commands = app.GetMainFrame()->GetRouter();
    commands.OnCommand(ID_EEG_RECORD);
    EXPECT_EQ(view->m_nPendingStart, 2);
    EXPECT_EQ(app.GetMainFrame()->GetStatusBar()->currentMessage(),
              QStringLiteral("Loading device configuration..."));
    Spin(700);
    EXPECT_EQ(view->GetLiveRecorder(), nullptr);
    commands.OnCommand(ID_EEG_STOP);
    EXPECT_EQ(view->m_nPendingStart, 0);
    EXPECT_TRUE(app.GetMainFrame()->GetStatusBar()->currentMessage().isEmpty());
    // Stop while idle leaves full screen.
    app.GetMainFrame()->SetFullScreen(true);
    commands.OnCommand(ID_EEG_STOP);
    EXPECT_FALSE(app.GetMainFrame()->IsFullScreen());
    EXPECT_TRUE(prompts.AllAnswered());
    app.ExitInstance();
}
