// Recording from the simulated radio receiver through the application,
// offscreen, found by the USB scan and read through the real device code:
// the headset's link goes for a while, and the view says so in its
// no-device window; the record keeps what came before in its chunk and
// goes on in a new chunk when packets come again; the receiver is then
// unplugged and the window says that the device is not connected.

#include "acquisition/drivers/CDrvRadio.h"
#include "acquisition/ui/CNoDeviceDlg.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "core/signal/CStreamStage.h"
#include "display/ui/CVmView.h"
#include "shell/CAppSettings.h"
#include "shell/CDriverSelection.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CMainFrame.h"
#include "simulators/SimDeviceSet.h"
#include "simulators/SimWirelessReceiver.h"
#include "storage/CVmDoc.h"
#include "tests/shell_ui/FrameTestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <functional>

using namespace frametest;

namespace {


} // namespace

TEST(WirelessRecording, ALostLinkEndsTheChunkAndTheRecordGoesOnWhenItReturns)
{
    const ScopedProfileInt scan(kProductSection, QStringLiteral("DriverNumber"), CDriverSelection::kUsbScan);
    const ScopedProfileInt newRecord(QStringLiteral("Main"), QStringLiteral("DoReopenDocs"), 0);
    const ScopedProfileInt quiet(kProductSection, QStringLiteral("BeepsOnDisconnect"), 0);
    SimDeviceSet set;
    auto receiver = std::make_shared<SimRadioReceiver>();
    const QString path = set.Plug(receiver);
    receiver->Stream();
    CScriptedPrompts prompts([](const QString& message) { ADD_FAILURE() << message.toStdString(); });
    CVmApp app;
    app.SetUsbSystem(set.System());
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_TRUE(app.GetDriver());
    EXPECT_EQ(app.GetDriver()->GetDeviceName(), QStringLiteral("brisel"));
    ASSERT_TRUE(RunLoop(8000, [&] { return app.IsDeviceReady(); })) << "the link is up";
    EXPECT_EQ(app.GetDriver()->GetSampleRate(), 200.0);

    QMdiSubWindow* window = app.GetMdiArea()->subWindowList().value(0);
    ASSERT_TRUE(window);
    app.GetMdiArea()->setActiveSubWindow(window);
    auto* view = qobject_cast<CVmView*>(qobject_cast<CChildFrame*>(window)->GetActiveView());
    ASSERT_TRUE(view);
    CVmDoc* doc = view->GetDocument();
    CNoDeviceDlg* wait = view->GetNoDeviceDlg();
    CCommandRouter& commands = app.GetMainFrame()->GetRouter();
    ASSERT_TRUE(commands.OnCommand(ID_EEG_RECORD));
    ASSERT_TRUE(RunLoop(5000, [&] { return view->IsRecording(); }));
    EXPECT_FALSE(wait->isVisible());
    RunLoop(1500, [] { return false; });

    // The link goes: the chunk ends with every frame that came, and the
    // view waits, saying why.
    receiver->SetSilent(true);
    QElapsedTimer silent;
    silent.start();
    ASSERT_TRUE(RunLoop(5000, [&] { return !view->IsRecording() && doc->m_Chunks.GetSize() == 1; }));
    EXPECT_TRUE(wait->isVisible());
    EXPECT_TRUE(RunLoop(2000, [&] { return wait->GetStateText() == QStringLiteral("No link to device"); }))
        << wait->GetStateText().toStdString();
    const CChunk* first = doc->m_Chunks[0];
    const CStreamStage* ring = app.GetDriver()->GetCurrentBuffer();
    const std::int64_t framesOut = ring->GetWritePos() / 12;
    EXPECT_GT(first->GetSampleCount(), 200);
    EXPECT_LE(first->GetSampleCount(), framesOut + 100) << "no frame made up";
    EXPECT_EQ(app.m_Recorder.GetFramePosition(), 0) << "the recorder let go of the driver";
    RunLoop(1500, [] { return false; });

    // Packets again: a new chunk of the same record, at the time it came.
    receiver->SetSilent(false);
    const double away = silent.elapsed() / 1000.0;
    ASSERT_TRUE(RunLoop(8000, [&] { return view->IsRecording(); })) << "the record goes on";
    EXPECT_FALSE(wait->isVisible());
    RunLoop(1000, [] { return false; });
    commands.OnCommand(ID_EEG_STOP);
    ASSERT_EQ(doc->m_Chunks.GetSize(), 2);
    const CChunk* second = doc->m_Chunks[1];
    EXPECT_GT(second->GetSampleCount(), 100);
    const double gap = (second->m_timeStart - first->m_timeEnd).GetTotalSeconds();
    EXPECT_GT(gap, away - 1.0) << "the time the link was away";
    EXPECT_LT(gap, away + 5.0);

    // Unplugged: the stand-in takes over, and the window says so.
    ASSERT_TRUE(commands.OnCommand(ID_EEG_MONITOR));
    ASSERT_TRUE(RunLoop(5000, [&] { return view->GetLiveRecorder() != nullptr; }));
    set.Unplug(path);
    EXPECT_TRUE(RunLoop(8000, [&] {
        return wait->isVisible() && wait->GetStateText() == QStringLiteral("Device in not connected");
    })) << wait->GetStateText().toStdString();
    commands.OnCommand(ID_EEG_STOP);
    EXPECT_FALSE(wait->isVisible());
    app.ExitInstance();
}
