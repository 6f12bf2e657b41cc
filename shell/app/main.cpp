// The workstation: the Qt application object first, then theApp, which
// runs start-up, the event loop and shut-down.

#include "core/ui/CQtPrompts.h"
#include "shell/ui/CVmApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    CQtPrompts prompts;
    SetUserPrompts(&prompts);
    int exitCode = 0;
    {
        CVmApp theApp;
        QStringList arguments = QApplication::arguments();
        arguments.removeFirst();
        exitCode = theApp.Run(arguments);
    }
    SetUserPrompts(nullptr);
    return exitCode;
}
