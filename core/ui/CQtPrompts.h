#pragma once
// The prompt provider of the running program: Qt's message boxes and
// dialogs. The shell installs it with SetUserPrompts at start-up.

#include "core/messages/UserPrompts.h"

#include <QFileDialog>
#include <QPointer>

#include <functional>
#include <memory>

class QMessageBox;

class CQtPrompts final : public CUserPrompts
{
public:
    CQtPrompts() = default;
    /// The save dialogs kept go (Qt writes their settings then).
    ~CQtPrompts() override;
    CQtPrompts(const CQtPrompts&) = delete;
    CQtPrompts& operator=(const CQtPrompts&) = delete;

    int MessageBox(QWidget* owner, const QString& text, const QString& caption,
                   UINT type) override;
    QString OpenFileName(QWidget* owner, const FileDialogRequest& request) override;
    QString SaveFileName(QWidget* owner, const FileDialogRequest& request) override;
    QString SaveFileNameWithOptions(QWidget* owner, const FileDialogRequest& request,
                                    SaveFileOptions& options) override;
    QString FolderName(QWidget* owner, const QString& title, const QString& initial) override;
    int Choice(QWidget* owner, const QString& title, const QString& label,
               const QStringList& items, int current) override;

    /// The dialog with the options page, from a library above this one;
    /// without it the plain save dialog is shown. It keeps its dialog in
    /// the last argument, as ExecKeptSaveDialog does.
    using SaveOptionsDialog = std::function<QString(QWidget*, const FileDialogRequest&, SaveFileOptions&,
                                                    QPointer<QFileDialog>&)>;
    void SetSaveOptionsDialog(SaveOptionsDialog dialog) { m_saveOptionsDialog = std::move(dialog); }

private:
    SaveOptionsDialog m_saveOptionsDialog;
    QPointer<QFileDialog> m_saveDialog;
    QPointer<QFileDialog> m_optionsDialog;
};

/// Shows the save dialog \a dialog (one kept from an earlier save, or a new
/// QFileDialog when null) modal over \a owner, at \a request's folder and
/// file, with its title, filter and default suffix; the file chosen, empty
/// when cancelled. The dialog stays for the next save, whoever owned it:
/// Qt writes a file dialog's settings durably as the dialog goes, which
/// would hold the window on a slow disk at the start of every save. Null
/// when it went with its owner meanwhile (a quit signal).
QString ExecKeptSaveDialog(QPointer<QFileDialog>& dialog, QWidget* owner, const FileDialogRequest& request);

// The box MessageBox shows: buttons, icon and default button by \a type.
std::unique_ptr<QMessageBox> CreateMessageBox(QWidget* owner, const QString& text,
                                              const QString& caption, UINT type);
// The answer of the box's clicked button (CancelAnswer when closed
// without one).
int MessageBoxAnswer(const QMessageBox& box, UINT type);
