// Live monitoring and recording through the application with the demo
// driver, offscreen: the commands of the main window start and stop it,
// and the saved record holds what the live view showed. Closing a window
// that records asks to stop first; a record opened from its file takes a
// further recording once the user agrees; a new record is saved with the
// display settings the view showed.

#include "acquisition/CVmDrv.h"
#include "acquisition/ui/CNoDeviceDlg.h"
#include "core/log/CLogFile.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "core/settings/Profile.h"
#include "display/ui/CVmView.h"
#include "shell/CAppSettings.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CMainFrame.h"
#include "platform/DurableQueue.h"
#include "storage/CVmDoc.h"
#include "storage/Recorder.h"
#include "tests/shell_ui/FrameTestSupport.h"
#include "tests/shell_ui/RecordFixtures.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>

#include <cmath>

using namespace frametest;

namespace {

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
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
    CScriptedPrompts prompts(vmtest::FailTest);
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

TEST(LiveRecording, WithoutADeviceTheStartWaitsInTheNoDeviceWindow)
{
    CScriptedPrompts prompts(vmtest::FailTest);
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
    CNoDeviceDlg* wait = view->GetNoDeviceDlg();
    EXPECT_TRUE(wait->isVisible());
    EXPECT_TRUE(Spin(2000, [&] { return wait->GetStateText() == QStringLiteral("Loading device configuration..."); }));
    // It follows what the driver does.
    driver->SetState(3);
    EXPECT_TRUE(Spin(2000, [&] { return wait->GetStateText() == QStringLiteral("Device calibration..."); }));
    EXPECT_EQ(view->GetLiveRecorder(), nullptr);
    // Its Cancel stops the view; the window goes with the stop.
    wait->reject();
    EXPECT_TRUE(Spin(2000, [&] { return view->m_nPendingStart == 0; }));
    EXPECT_FALSE(wait->isVisible());
    // Stop while idle leaves full screen.
    app.GetMainFrame()->SetFullScreen(true);
    commands.OnCommand(ID_EEG_STOP);
    EXPECT_FALSE(app.GetMainFrame()->IsFullScreen());
    EXPECT_TRUE(prompts.AllAnswered());
    app.ExitInstance();
}

TEST(LiveRecording, ClosingARecordingWindowAsksToStopTheRecordingFirst)
{
    CScriptedPrompts prompts(vmtest::FailTest);
    DemoApp demo;
    ASSERT_TRUE(demo.started);
    CLogFile* recorderLog = nullptr;
    for (CLogFile* log : CLogFile::Registered())
        if (qstrcmp(log->GetName(), "Recorder.log") == 0)
            recorderLog = log;
    ASSERT_TRUE(recorderLog && recorderLog->IsOpen());
    const bool wasEnabled = recorderLog->IsEnabled();
    const auto restore = qScopeGuard([&] { recorderLog->SetEnabled(wasEnabled); });
    recorderLog->SetEnabled(true);
    CVmView* view = demo.Activate();
    ASSERT_TRUE(view);
    ASSERT_TRUE(demo.Command(ID_EEG_RECORD));
    ASSERT_TRUE(view->IsRecording());
    // Half a second recorded, however slowly the machine runs.
    const double rate = demo.app.GetDriver()->GetSampleRate();
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] {
        const CVmDoc* doc = view->GetDocument();
        return doc->m_Chunks.GetSize() == 1 && double(doc->m_Chunks[0]->GetSampleCount()) > rate / 2 + 1;
    }, 30000));

    // Cancel keeps it recording.
    prompts.ExpectMessageBox(QStringLiteral("EEG is being recorded into \"New EEG\""), IDCANCEL);
    EXPECT_FALSE(DemoApp::Close(view));
    EXPECT_TRUE(view->IsRecording());
    EXPECT_TRUE(demo.app.GetRecorder()->IsRecordOpen());
    Spin(300);

    // OK stops it; No to the save question drops the record, whose samples
    // stay in the record cache for the record cache window.
    const QString chunk = view->GetDocument()->m_Chunks[0]->m_strFileName;
    prompts.ExpectMessageBox(QStringLiteral("Stop the recording"), IDOK)
        .ExpectMessageBox(QStringLiteral("Save changes to New EEG?"), IDNO);
    EXPECT_TRUE(DemoApp::Close(view));
    EXPECT_TRUE(demo.Windows().isEmpty());
    EXPECT_FALSE(demo.app.GetRecorder()->IsRecordOpen());
    EXPECT_FALSE(demo.app.GetRecorder()->IsRecording());
    EXPECT_EQ(QFileInfo(chunk).absolutePath(), QFileInfo(demo.app.GetRecCachePath()).absoluteFilePath());
    // Closed once made durable, away from the window.
    demo.app.GetDurableQueue()->Wait();
    const CRefPtr<CChunk> kept(Recorder::ReadChunkHeader(chunk));
    ASSERT_TRUE(kept);
    EXPECT_GT(double(kept->GetSampleCount()), rate / 2);
    EXPECT_TRUE(prompts.AllAnswered());

    // The logs name the chunk file of the record that has none of its own.
    const QString recorded = ReadText(recorderLog->GetFilePath());
    for (const char* line : {"Start EEG Rec to ", "Stop EEG Rec to "}) {
        EXPECT_TRUE(recorded.contains(QLatin1String(line) + chunk + QStringLiteral("\r\n"))) << line;
        EXPECT_TRUE(ReadText(MainLog().GetFilePath()).contains(u' ' + QLatin1String(line) + chunk + u'\r'))
            << line;
    }
}

TEST(LiveRecording, ClosingTheWorkstationStopsARecordingOnlyWhenTheUserAgrees)
{
    CScriptedPrompts prompts(vmtest::FailTest);
    DemoApp demo;
    ASSERT_TRUE(demo.started);
    CVmView* view = demo.Activate();
    ASSERT_TRUE(demo.Command(ID_EEG_RECORD));
    // A quarter of a second recorded, however slowly the machine runs.
    const double rate = demo.app.GetDriver()->GetSampleRate();
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] {
        const CVmDoc* doc = view->GetDocument();
        return doc->m_Chunks.GetSize() == 1 && double(doc->m_Chunks[0]->GetSampleCount()) > rate / 4 + 1;
    }, 30000));
    prompts.ExpectMessageBox(QStringLiteral("EEG is being recorded"), IDCANCEL);
    EXPECT_FALSE(demo.app.GetMainFrame()->close());
    EXPECT_TRUE(view->IsRecording());

    // OK, then Yes: the record is saved with what was recorded.
    const QString path = vmtest::MakeTempFolder(QStringLiteral("closing")) + QStringLiteral("/closing.tarvik_eeg");
    prompts.ExpectMessageBox(QStringLiteral("EEG is being recorded"), IDOK)
        .ExpectMessageBox(QStringLiteral("Save changes"), IDYES)
        .ExpectSaveFile(path);
    EXPECT_TRUE(demo.app.GetMainFrame()->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(demo.Windows().isEmpty());
    EXPECT_TRUE(prompts.AllAnswered());
    CVmDoc saved;
    saved.m_bQuiet = 1;
    ASSERT_TRUE(saved.OnOpenDocument(path));
    ASSERT_EQ(saved.m_Chunks.GetSize(), 1);
    EXPECT_GT(double(saved.m_Chunks[0]->GetSampleCount()), rate / 4);
}

TEST(LiveRecording, ARecordOpenedFromItsFileTakesAFurtherRecordingOnceTheUserAgrees)
{
    const QString path = vmtest::MakeTempFolder(QStringLiteral("reopened")) + QStringLiteral("/patient.tarvik_eeg");
    ASSERT_TRUE(recordfixture::SaveRecord(path));
    CScriptedPrompts prompts(vmtest::FailTest);
    DemoApp demo({path});
    ASSERT_TRUE(demo.started);
    CVmView* view = demo.Activate();
    ASSERT_TRUE(view);
    CVmDoc* doc = view->GetDocument();
    ASSERT_EQ(doc->GetPathName(), path);
    ASSERT_EQ(doc->m_Chunks.GetSize(), 1);

    // Cancel: nothing starts.
    prompts.ExpectMessageBox(QStringLiteral("earlier created file<") + path + u'>', IDCANCEL);
    demo.Command(ID_EEG_MONITOR);
    EXPECT_EQ(view->GetLiveRecorder(), nullptr);
    // OK: it monitors, and Record records a second chunk into it.
    prompts.ExpectMessageBox(QStringLiteral("earlier created file"), IDOK);
    demo.Command(ID_EEG_MONITOR);
    ASSERT_EQ(view->GetLiveRecorder(), demo.app.GetRecorder());
    demo.Command(ID_EEG_RECORD);
    ASSERT_TRUE(view->IsRecording());
    Spin(800);
    demo.Command(ID_EEG_STOP);
    ASSERT_EQ(doc->m_Chunks.GetSize(), 2);
    const LONGLONG recorded = doc->m_Chunks[1]->GetSampleCount();
    EXPECT_GT(recorded, demo.app.GetDriver()->GetSampleRate() / 2);
    // Saved under its name: the container now holds both.
    demo.Command(ID_FILE_SAVE);
    EXPECT_FALSE(doc->IsModified());

    // The file opened again beside it is read-only: it takes no recording.
    prompts.ExpectMessageBox(QStringLiteral("ReadOlny"), IDOK);
    demo.app.OpenDocumentFile(path);
    ASSERT_EQ(demo.Windows().size(), 2);
    CVmView* second = demo.Activate();
    ASSERT_TRUE(second->GetDocument()->IsContainerReadOnly());
    ASSERT_EQ(second->GetDocument()->m_Chunks.GetSize(), 2);
    prompts.ExpectMessageBox(QStringLiteral("is opened read-only: EEG cannot be recorded into it"), IDOK);
    demo.Command(ID_EEG_RECORD);
    EXPECT_EQ(second->GetLiveRecorder(), nullptr);
    EXPECT_FALSE(second->IsRecording());
    EXPECT_EQ(second->m_nPendingStart, 0);
    EXPECT_TRUE(prompts.AllAnswered());

    CVmDoc saved;
    saved.m_bQuiet = 1;
    ASSERT_TRUE(saved.OnOpenDocument(path));
    ASSERT_EQ(saved.m_Chunks.GetSize(), 2);
    EXPECT_EQ(saved.m_Chunks[0]->GetSampleCount(), 500);
    EXPECT_EQ(saved.m_Chunks[1]->GetSampleCount(), recorded);
    EXPECT_EQ(saved.m_Chunks[1]->m_strFileName, path);
}

TEST(LiveRecording, ANewRecordKeepsTheViewsDisplaySettingsIntoTheNextRun)
{
    const auto restore = qScopeGuard([] {
        RegistryStore::Instance().DeleteKey(GetApplicationKey(), QStringLiteral("ViewDeafult"));
    });
    const QString section = QStringLiteral("ViewDeafult");
    const auto defaults = [&](int speed, int sensitivity, int lowPass, int highPass, int notch) {
        WriteProfileInt(section, QStringLiteral("XScale"), speed);
        WriteProfileInt(section, QStringLiteral("YScale"), sensitivity);
        WriteProfileInt(section, QStringLiteral("LoPass"), lowPass);
        WriteProfileInt(section, QStringLiteral("HiPass"), highPass);
        WriteProfileInt(section, QStringLiteral("b50Reject"), notch);
    };
    defaults(15, 1000, 3000, 50, 0);
    const QString path = vmtest::MakeTempFolder(QStringLiteral("defaults")) + QStringLiteral("/new.tarvik_eeg");
    CScriptedPrompts prompts(vmtest::FailTest);
    {
        DemoApp demo;
        ASSERT_TRUE(demo.started);
        CVmView* view = demo.Activate();
        // Recorded without touching a combo, saved as a new file.
        demo.Command(ID_EEG_RECORD);
        Spin(500);
        demo.Command(ID_EEG_STOP);
        prompts.ExpectSaveFile(path);
        demo.Command(ID_FILE_SAVE);
        EXPECT_FALSE(view->GetDocument()->IsModified());
        // The reload after the save kept what the view showed.
        EXPECT_EQ(view->GetPaperSpeed(), 15);
        EXPECT_EQ(view->GetSensitivity(), 10.0);
    }
    // The next run's defaults differ: the record keeps its own.
    defaults(30, 700, 0, 0, 1);
    DemoApp demo({path});
    ASSERT_TRUE(demo.started);
    CVmView* view = demo.Activate();
    ASSERT_EQ(view->GetDocument()->GetPathName(), path);
    EXPECT_EQ(view->GetPaperSpeed(), 15);
    EXPECT_EQ(view->GetSensitivity(), 10.0);
    EXPECT_EQ(view->GetLowPass(), 30.0);
    EXPECT_EQ(view->GetHighPass(), 0.5);
    EXPECT_EQ(view->GetDisplay().m_bNotch50, 0);
    // A new record of this run takes this run's.
    demo.Command(ID_FILE_NEW);
    CVmView* fresh = demo.Activate();
    ASSERT_NE(fresh, view);
    EXPECT_EQ(fresh->GetPaperSpeed(), 30);
    EXPECT_EQ(fresh->GetDocument()->m_nSpeed, 30);
    EXPECT_EQ(fresh->GetDocument()->m_dYScale, 7.0);
    EXPECT_EQ(fresh->GetDocument()->m_dLoPass, 0.0);
    EXPECT_TRUE(prompts.AllAnswered());
}
