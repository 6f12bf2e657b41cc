#pragma once
// What the command line asks for: records to open, or a plain start. The
// language switches "-en" and "-ru" are whole arguments (a file named
// "x-en.eeg" is a file); "/dde" from older file associations is ignored, as
// are other switches.

#include <QString>
#include <QStringList>

class CCommandLineInfo
{
public:
    enum ShellCommand { FileNew, FileOpen };

    /// Reads \a arguments (without the program's own name). Relative file
    /// names are made absolute against \a currentFolder (the process's
    /// current folder when empty).
    void Parse(const QStringList& arguments, const QString& currentFolder = {});

    ShellCommand m_nShellCommand = FileNew;
    /// Absolute paths, in the order given.
    QStringList m_Files;
};
