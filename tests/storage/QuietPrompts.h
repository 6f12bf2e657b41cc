#pragma once
// A prompt provider that answers every box with its default and keeps what
// each said, for runs that rebuild records over and over; the provider in
// force while it lives.

#include "core/messages/UserPrompts.h"

#include <QStringList>

namespace storagetest {

class QuietPrompts final : public CUserPrompts
{
public:
    QuietPrompts() : m_previous(SetUserPrompts(this)) {}
    ~QuietPrompts() override { SetUserPrompts(m_previous); }
    QuietPrompts(const QuietPrompts&) = delete;
    QuietPrompts& operator=(const QuietPrompts&) = delete;
    int MessageBox(QWidget*, const QString& text, const QString&, UINT type) override
    {
        shown.append(text);
        return CancelAnswer(type);
    }
    QString OpenFileName(QWidget*, const FileDialogRequest&) override { return {}; }
    QString SaveFileName(QWidget*, const FileDialogRequest&) override { return {}; }
    QString SaveFileNameWithOptions(QWidget*, const FileDialogRequest&, SaveFileOptions&) override { return {}; }
    QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
    int Choice(QWidget*, const QString&, const QString&, const QStringList&, int) override { return -1; }
    QStringList shown;

private:
    CUserPrompts* m_previous;
};

} // namespace storagetest
