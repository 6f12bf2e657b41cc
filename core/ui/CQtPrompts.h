#pragma once
// The prompt provider of the running program: Qt's message boxes and
// dialogs. The shell installs it with SetUserPrompts at start-up.

#include "core/messages/UserPrompts.h"

#include <memory>

class QMessageBox;

class CQtPrompts final : public CUserPrompts
{
public:
    int MessageBox(QWidget* owner, const QString& text, const QString& caption,
                   UINT type) override;
    QString OpenFileName(QWidget* owner, const FileDialogRequest& request) override;
    QString SaveFileName(QWidget* owner, const FileDialogRequest& request) override;
    QString FolderName(QWidget* owner, const QString& title, const QString& initial) override;
    int Choice(QWidget* owner, const QString& title, const QString& label,
               const QStringList& items, int current) override;
};

// The box MessageBox shows: buttons, icon and default button by \a type.
std::unique_ptr<QMessageBox> CreateMessageBox(QWidget* owner, const QString& text,
                                              const QString& caption, UINT type);
// The answer of the box's clicked button (CancelAnswer when closed
// without one).
int MessageBoxAnswer(const QMessageBox& box, UINT type);
