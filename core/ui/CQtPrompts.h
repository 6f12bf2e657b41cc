#pragma once
// The prompt provider of the running program: Qt's message boxes and
// dialogs. The shell installs it with SetUserPrompts at start-up.

#include "core/messages/UserPrompts.h"

#include <functional>
#include <memory>

class QMessageBox;

class CQtPrompts final : public CUserPrompts
{
public:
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
    /// without it the plain save dialog is shown.
    using SaveOptionsDialog =
        std::function<QString(QWidget*, const FileDialogRequest&, SaveFileOptions&)>;
    void SetSaveOptionsDialog(SaveOptionsDialog dialog) { m_saveOptionsDialog = std::move(dialog); }

private:
    SaveOptionsDialog m_saveOptionsDialog;
};

// The box MessageBox shows: buttons, icon and default button by \a type.
std::unique_ptr<QMessageBox> CreateMessageBox(QWidget* owner, const QString& text,
                                              const QString& caption, UINT type);
// The answer of the box's clicked button (CancelAnswer when closed
// without one).
int MessageBoxAnswer(const QMessageBox& box, UINT type);
