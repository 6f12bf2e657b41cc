/*
 * Holds one process-wide, unowned runner pointer, so whoever installs a runner must take it out
 * again before it is destroyed; without one, RunDialog falls back to exec().
 */
#include "model/ui/DialogRunner.h"

#include "core/messages/UserPrompts.h"

#include <QDialog>

namespace {

CDialogRunner* g_runner = nullptr;

} // namespace

int DialogAnswer(int result)
{
    if (result == QDialog::Accepted)
        return IDOK;
    return result == QDialog::Rejected ? IDCANCEL : result;
}

int RunDialog(QDialog& dialog)
{
    if (g_runner)
        return g_runner->Run(dialog);
    return DialogAnswer(dialog.exec());
}

CDialogRunner* SetDialogRunner(CDialogRunner* runner)
{
    CDialogRunner* previous = g_runner;
    g_runner = runner;
    return previous;
}
