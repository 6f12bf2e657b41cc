#pragma once
// How the recording model's dialogs are run. The program runs each modally;
// tests install a runner of their own that shows the dialog and drives it
// with scripted input, so that nothing headless waits in a modal loop.

class QDialog;

class CDialogRunner
{
public:
    virtual ~CDialogRunner() = default;
    /// Runs \a dialog to its end; its answer (DialogAnswer).
    virtual int Run(QDialog& dialog) = 0;
};

/// The answer of a dialog that ended with \a result: IDOK when it was
/// accepted, IDCANCEL when rejected, else the result it was ended with.
int DialogAnswer(int result);
/// Runs \a dialog through the runner in force (modally when none is
/// installed); its answer.
int RunDialog(QDialog& dialog);
/// Installs \a runner (null: back to modal runs); returns the previous one.
/// The caller keeps ownership.
CDialogRunner* SetDialogRunner(CDialogRunner* runner);
