// crash_child MODE CACHE [SAVE]: the workstation on the demo amplifier,
// its fault handler installed at start-up, records into the record cache
// folder CACHE through the real recorder, and after about a second faults
// as MODE says:
//   ui      command 33898 on the user-interface thread (the question is
//           answered Yes); it goes on recording for a second, stops, saves
//           the record to SAVE and ends normally
//   loop    command 33898 again and again (the question answered No)
//   worker  a write through a null pointer on a worker thread
//   sent    nothing: it waits for a signal from outside
// It prints "written N" (frames in the chunk file) after each poll,
// "fault N" just before it faults and, for ui, "saved N" with the frames of
// the saved record's chunk.

#include "core/messages/CScriptedPrompts.h"
#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "display/ui/CVmView.h"
#include "shell/CAppSettings.h"
#include "shell/SeTranslator.h"
#include "shell/ShellCommandIds.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CFaultSafeApplication.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/CVmApp.h"
#include "storage/CVmDoc.h"
#include "storage/Recorder.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <cstdio>
#include <thread>

namespace {

void Report(const char* what, long long n)
{
    std::printf("%s %lld\n", what, n);
    std::fflush(stdout);
}

[[gnu::noinline]] void WriteThroughNull()
{
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

} // namespace

int main(int argc, char** argv)
{
    CFaultSafeApplication qtApp(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: crash_child ui|loop|worker|sent CACHE [SAVE]\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString save = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    CScriptedPrompts prompts([](const QString& failure) {
        std::fprintf(stderr, "unexpected prompt: %s\n", qPrintable(failure));
    });
    if (mode == QLatin1String("ui"))
        prompts.ExpectMessageBox(QStringLiteral("Unhandled exception in program"), IDYES);
    else if (mode == QLatin1String("loop"))
        prompts.ExpectMessageBox(QStringLiteral("Unhandled exception in program"), IDNO);

    WriteProfileInt(kProductSection, QStringLiteral("DriverNumber"), 140);
    WriteProfileInt(QStringLiteral("Main"), QStringLiteral("DoReopenDocs"), 0);
    WriteProfileString(QStringLiteral("Main"), QStringLiteral("RecCachePath"), QString::fromLocal8Bit(argv[2]));
    RegistryStore::Instance().Flush();

    CVmApp app;
    CVmApp::Hooks hooks = app.GetHooks();
    hooks.installCrashHandler = &InstallSeTranslator;
    app.SetHooks(std::move(hooks));
    if (!app.InitInstance({}) || !app.IsDeviceReady()) {
        std::fprintf(stderr, "crash_child: no start on the demo amplifier\n");
        return 1;
    }
    QMdiSubWindow* window = app.GetMdiArea()->subWindowList().value(0);
    app.GetMdiArea()->setActiveSubWindow(window);
    auto* frame = qobject_cast<CChildFrame*>(window);
    auto* view = frame ? qobject_cast<CVmView*>(frame->GetActiveView()) : nullptr;
    if (!view) {
        std::fprintf(stderr, "crash_child: no record window\n");
        return 1;
    }
    CCommandRouter& commands = app.GetMainFrame()->GetRouter();
    commands.OnCommand(ID_EEG_RECORD);
    CVmDoc* doc = view->GetDocument();
    Recorder& recorder = *app.GetRecorder();
    const auto written = [&]() -> long long {
        if (!view->IsRecording() || doc->m_Chunks.GetSize() == 0)
            return 0;
        const CChunk* chunk = doc->m_Chunks[0];
        return chunk->m_nBytesPerSample > 0
                   ? (recorder.GetChunkFileSize() - chunk->m_nFileOffset) / chunk->m_nBytesPerSample
                   : 0;
    };

    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout, [&] { Report("written", written()); });
    progress.start(50);

    std::thread worker;
    QTimer faults;
    QTimer::singleShot(1000, [&] {
        Report("fault", written());
        if (mode == QLatin1String("ui")) {
            commands.OnCommand(ID_ABNORMAL_TERMINATE);
            Report("not abandoned", 0);
        } else if (mode == QLatin1String("loop")) {
            QObject::connect(&faults, &QTimer::timeout, [&] { commands.OnCommand(ID_ABNORMAL_TERMINATE); });
            faults.start(20);
        } else if (mode == QLatin1String("worker")) {
            worker = std::thread(WriteThroughNull);
        }
    });
    if (mode == QLatin1String("ui")) {
        QTimer::singleShot(2500, [&] {
            const long long frames = written();
            commands.OnCommand(ID_EEG_STOP);
            if (doc->m_Chunks.GetSize() != 1 || !doc->OnSaveDocument4(save)) {
                std::fprintf(stderr, "crash_child: not saved\n");
                QCoreApplication::exit(1);
                return;
            }
            Report("stopped", frames);
            Report("saved", doc->m_Chunks[0]->m_nLength);
            QCoreApplication::exit(prompts.AllAnswered() ? 0 : 3);
        });
    }
    const int rc = QCoreApplication::exec();
    if (worker.joinable())
        worker.join();
    // The exit serves events while it waits for the disk: nothing here asks
    // for the windows it closes.
    progress.stop();
    faults.stop();
    app.ExitInstance();
    return rc;
}
