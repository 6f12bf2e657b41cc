// Recording from the serial amplifier through the application, offscreen,
// with the simulated amplifier on a pseudo-terminal whose line goes away
// in the middle: the record window, made before the amplifier told its
// channels, shows them once it records; the record keeps what came before
// in its chunk, the no-device window tells that the device is gone, and the
// record goes on in a new chunk once the amplifier is back, even while
// another record window is in front.

#include "acquisition/ui/CNoDeviceDlg.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "core/settings/CRegistryKey.h"
#include "core/settings/Profile.h"
#include "display/ui/CVmView.h"
#include "shell/CAppSettings.h"
#include "shell/CDriverSelection.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CMainFrame.h"
#include "simulators/SimRs232Pty.h"
#include "storage/CVmDoc.h"
#include "tests/shell_ui/FrameTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <functional>

using namespace frametest;

TEST(SerialAmplifierRecording, ALostLineEndsTheChunkAndTheRecordGoesOnInANewOne)
{
    const QString link = vmtest::MakeTempFolder(QStringLiteral("serial")) + QStringLiteral("/amplifier");
    SimRs232Amplifier amplifier(0x91);
    // Late enough that a loaded machine has started the application and the
    // record before the line goes.
    amplifier.AddFault(SimRs232Amplifier::Fault::Close, 6.0);
    // Made before the application, so that it outlives its driver.
    SimRs232Pty simulator(amplifier, link);
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> closed{false};
    Clock::time_point closedAt;
    simulator.SetEventHandler([&](const QString& event) {
        if (event == QLatin1String("closed")) {
            closedAt = Clock::now();
            closed = true;
        }
    });
    ASSERT_TRUE(simulator.Start());

    const QString driverNumber = QStringLiteral("DriverNumber");
    const QString reopen = QStringLiteral("DoReopenDocs");
    WriteProfileInt(kProductSection, driverNumber, CDriverSelection::kRs232);
    WriteProfileString(kProductSection, QStringLiteral("ComPort"), link);
    WriteProfileInt(QStringLiteral("Main"), reopen, 0);
    const auto restore = qScopeGuard([&] {
        CRegistryKey product(kProductSection);
        product.DeleteValue(driverNumber);
        product.DeleteValue(QStringLiteral("ComPort"));
        CRegistryKey(QStringLiteral("Main")).DeleteValue(reopen);
        CRegistryKey(QString()).DeleteTree(QStringLiteral("DrvRs14"));
    });

    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(QStringLiteral("!!Write Com error 5 "), IDOK);
    CVmApp app;
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_TRUE(RunLoop(8000, [&] { return app.IsDeviceReady(); })) << "the amplifier answers";
    ASSERT_EQ(app.GetDriver()->GetSampleRate(), 100.0);
    ASSERT_EQ(app.GetMdiArea()->subWindowList().size(), 1);
    QMdiSubWindow* window = app.GetMdiArea()->subWindowList()[0];
    app.GetMdiArea()->setActiveSubWindow(window);
    auto* view = qobject_cast<CVmView*>(qobject_cast<CChildFrame*>(window)->GetActiveView());
    ASSERT_TRUE(view);
    CVmDoc* doc = view->GetDocument();
    CCommandRouter& commands = app.GetMainFrame()->GetRouter();
    ASSERT_TRUE(commands.OnCommand(ID_EEG_RECORD));
    ASSERT_TRUE(RunLoop(3000, [&] { return view->IsRecording(); }));
    const Clock::time_point recordedAt = Clock::now();
    // The window was made before the amplifier told its channels, and still
    // shows traces: the montage library's current one.
    EXPECT_GT(view->GetViewParams()->m_Montage.GetTraceCount(), 0);

    // Another record window comes to the front: the recording one goes on
    // in the background and must notice the loss there.
    ASSERT_TRUE(commands.OnCommand(ID_FILE_NEW));
    ASSERT_EQ(app.GetMdiArea()->subWindowList().size(), 2);
    ASSERT_NE(app.GetActiveEegView(), view);

    // The line goes away: the chunk ends with what came before, and the
    // view waits for the device, saying so.
    ASSERT_TRUE(RunLoop(10000, [&] { return closed.load(); }));
    const double secondsBefore = std::chrono::duration<double>(closedAt - recordedAt).count();
    ASSERT_TRUE(RunLoop(5000, [&] { return doc->m_Chunks.GetSize() == 1 && !view->IsRecording(); }));
    EXPECT_TRUE(view->GetNoDeviceDlg()->isVisible());
    EXPECT_TRUE(RunLoop(2000, [&] {
        return view->GetNoDeviceDlg()->GetStateText() == QStringLiteral("Device in not connected");
    })) << view->GetNoDeviceDlg()->GetStateText().toStdString();
    const CChunk* first = doc->m_Chunks[0];
    EXPECT_NEAR(double(first->GetSampleCount()), secondsBefore * 100.0, 30.0);

    // Back: a new chunk of the same record.
    ASSERT_TRUE(RunLoop(12000, [&] { return view->IsRecording(); })) << "the record goes on";
    RunLoop(1000, [] { return false; });
    app.GetMdiArea()->setActiveSubWindow(window);
    commands.OnCommand(ID_EEG_STOP);
    ASSERT_EQ(doc->m_Chunks.GetSize(), 2);
    const CChunk* second = doc->m_Chunks[1];
    EXPECT_GT(second->GetSampleCount(), 30);
    const double gap = (second->m_timeStart - first->m_timeEnd).GetTotalSeconds();
    EXPECT_GT(gap, 1.5) << "the time the line was away";
    EXPECT_LT(gap, 10.0);
    EXPECT_TRUE(prompts.AllAnswered()) << "the notice of the lost line";
    app.ExitInstance();
}
