#include "model/ui/DialogRunner.h"

#include "core/messages/UserPrompts.h"

#include <QDialog>

namespace {

CDialogRunner* g_runner = nullptr;

} // namespace

int RunDialog(QDialog& dialog)
{
    if (g_runner)
        return g_runner->Run(dialog);
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

CDialogRunner* SetDialogRunner(CDialogRunner* runner)
{
    CDialogRunner* previous = g_runner;
    g_runner = runner;
    return previous;
}
