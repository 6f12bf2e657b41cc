// list_hint_child RECORD: the workstation on a window system that leaves the
// keys where they are when a window shows, as X does without a window
// manager (the "minimal" platform): RECORD opens, the wave under the mouse
// is measured with its hint up, F11 shows the File List, and once the
// events that came of it are handled the child prints "list active" or
// "list inactive" and "hint shown" or "hint hidden".

#include "core/messages/CScriptedPrompts.h"
#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "display/ui/CVmView.h"
#include "display/ui/EEGWnd.h"
#include "shell/ShellCommandIds.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/CVmApp.h"
#include "shell/ui/FileList.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>

#include <cstdio>
#include <functional>

namespace {

// Handles events until \a done holds, for up to 20 s.
bool Until(const std::function<bool()>& done)
{
    for (int i = 0; i < 2000 && !done(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return done();
}

int Fail(const char* why)
{
    std::fprintf(stderr, "list_hint_child: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    if (argc < 2)
        return Fail("usage: list_hint_child RECORD");
    CScriptedPrompts prompts([](const QString& failure) {
        std::fprintf(stderr, "unexpected prompt: %s\n", qPrintable(failure));
    });
    WriteProfileInt(QStringLiteral("Main"), QStringLiteral("DoReopenDocs"), 0);
    RegistryStore::Instance().Flush();

    CVmApp app;
    if (!app.InitInstance({}))
        return Fail("no start");
    CMainFrame* frame = app.GetMainFrame();
    bool hint = false;
    frame->SetCursorSource([] { return QPoint(); });
    frame->SetHintPresenter([&](const QString&, QPoint, int) { hint = true; }, [&] { hint = false; });
    frame->show();
    // The list shown once and hidden: its window is made, which the
    // platform activates, as it activates no later show.
    frame->ShowToolWindow(ID_FILES_INDEX, true);
    frame->ShowToolWindow(ID_FILES_INDEX, false);
    frame->activateWindow();
    if (!Until([frame] { return frame->isActiveWindow(); }))
        return Fail("the main window takes no keys");
    if (!app.OpenDocumentFile(QString::fromLocal8Bit(argv[1])))
        return Fail("the record does not open");
    auto* view = qobject_cast<CVmView*>(frame->GetActiveChild()->GetActiveView());
    if (!view)
        return Fail("no view");
    view->setFocus();
    QWidget* pane = view->GetEegWnd();
    const bool measured = Until([&] {
        for (int y = 0; y < pane->height() && !hint; y += 3) {
            const QPointF at(100 + y % 2, y);
            QMouseEvent move(QEvent::MouseMove, at, pane->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(pane, &move);
        }
        return hint;
    });
    if (!measured)
        return Fail("no wave under the mouse");

    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent key(type, Qt::Key_F11, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &key);
    }
    FileList* list = frame->GetFileList();
    if (!list || !list->isVisible())
        return Fail("F11 shows no list");
    // What the show and the keys asked of the window system is queued now.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    std::printf("list %s\nhint %s\n", list->isActiveWindow() ? "active" : "inactive", hint ? "shown" : "hidden");
    std::fflush(stdout);
    app.ExitInstance();
    return 0;
}
