// cache_change_child OLD NEW: the workstation on the demo amplifier records
// into the record cache folder OLD; after about half a second the save page
// of its settings is given NEW as the cache folder and applied, and the
// recording goes on until the parent kills the process. It prints
// "applied FOLDER" with the folder in force right after Apply, then
// "written N" (frames in the chunk file) every 50 ms.

#include "core/messages/CScriptedPrompts.h"
#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "display/ui/CVmView.h"
#include "shell/CAppSettings.h"
#include "shell/ShellCommandIds.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CCustDlg.h"
#include "shell/ui/CCustSave.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/CVmApp.h"
#include "storage/CVmDoc.h"
#include "storage/Recorder.h"

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: cache_change_child OLD NEW\n");
        return 2;
    }
    const QString newFolder = QString::fromLocal8Bit(argv[2]);
    CScriptedPrompts prompts([](const QString& failure) {
        std::fprintf(stderr, "unexpected prompt: %s\n", qPrintable(failure));
    });
    WriteProfileInt(kProductSection, QStringLiteral("DriverNumber"), 140);
    WriteProfileInt(QStringLiteral("Main"), QStringLiteral("DoReopenDocs"), 0);
    WriteProfileString(QStringLiteral("Main"), QStringLiteral("RecCachePath"), QString::fromLocal8Bit(argv[1]));
    RegistryStore::Instance().Flush();

    CVmApp app;
    if (!app.InitInstance({}) || !app.IsDeviceReady()) {
        std::fprintf(stderr, "cache_change_child: no start on the demo amplifier\n");
        return 1;
    }
    QMdiSubWindow* window = app.GetMdiArea()->subWindowList().value(0);
    app.GetMdiArea()->setActiveSubWindow(window);
    auto* frame = qobject_cast<CChildFrame*>(window);
    auto* view = frame ? qobject_cast<CVmView*>(frame->GetActiveView()) : nullptr;
    if (!view) {
        std::fprintf(stderr, "cache_change_child: no record window\n");
        return 1;
    }
    app.GetMainFrame()->GetRouter().OnCommand(ID_EEG_RECORD);
    CVmDoc* doc = view->GetDocument();
    Recorder& recorder = *app.GetRecorder();

    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout, [&] {
        long long frames = 0;
        if (view->IsRecording() && doc->m_Chunks.GetSize() > 0) {
            const CChunk* chunk = doc->m_Chunks[0];
            if (chunk->m_nBytesPerSample > 0)
                frames = (recorder.GetChunkFileSize() - chunk->m_nFileOffset) / chunk->m_nBytesPerSample;
        }
        std::printf("written %lld\n", frames);
        std::fflush(stdout);
    });
    progress.start(50);

    std::unique_ptr<CCustDlg> sheet;
    QTimer::singleShot(500, [&] {
        sheet = app.CreateSettingsSheet(CCustDlg::IDD_SAVE, app.GetMainWnd());
        auto* page = dynamic_cast<CCustSave*>(sheet->GetActivePage());
        auto* edit = page ? page->findChild<QLineEdit*>(QString::number(CCustSave::IDC_CACHE_DIR)) : nullptr;
        if (!edit) {
            std::fprintf(stderr, "cache_change_child: no save page\n");
            QCoreApplication::exit(1);
            return;
        }
        edit->setText(newFolder);
        sheet->OnOK();
        std::printf("applied %s\n", qPrintable(app.GetRecCachePath()));
        std::fflush(stdout);
    });
    const int rc = QCoreApplication::exec();
    app.ExitInstance();
    return rc;
}
