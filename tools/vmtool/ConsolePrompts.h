#pragma once
// How vmtool talks to its user: what the program would ask in a message box
// is printed on standard error as a plain message, and the box's default
// answer is taken; a file, folder or choice dialog is cancelled.

#include "core/messages/UserPrompts.h"

class ConsolePrompts final : public CUserPrompts
{
public:
    ConsolePrompts();
    ~ConsolePrompts() override;
    ConsolePrompts(const ConsolePrompts&) = delete;
    ConsolePrompts& operator=(const ConsolePrompts&) = delete;

    int MessageBox(QWidget* owner, const QString& text, const QString& caption, UINT type) override;
    QString OpenFileName(QWidget* owner, const FileDialogRequest& request) override;
    QString SaveFileName(QWidget* owner, const FileDialogRequest& request) override;
    QString FolderName(QWidget* owner, const QString& title, const QString& initial) override;
    int Choice(QWidget* owner, const QString& title, const QString& label, const QStringList& items,
               int current) override;

private:
    CUserPrompts* m_previous;
};
