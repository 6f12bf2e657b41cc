/*
 * Turns the argument list into absolute file paths and chooses between opening them and a plain
 * start.
 */
#include "shell/CCommandLineInfo.h"

#include <QDir>
#include <QUrl>

void CCommandLineInfo::Parse(const QStringList& arguments, const QString& currentFolder)
{
    m_Files.clear();
    const QDir base(currentFolder.isEmpty() ? QDir::currentPath() : currentFolder);
    for (const QString& arg : arguments) {
        if (arg.isEmpty() || arg.startsWith(u'-') || arg.compare(QLatin1String("/dde"), Qt::CaseInsensitive) == 0)
            continue;
        // File managers may hand over URLs of local files.
        const QString path = arg.startsWith(QLatin1String("file:")) ? QUrl(arg).toLocalFile() : arg;
        // A URL that names no local file gives an empty path and is dropped; "rec/../a.eeg" in
        // "/data" becomes "/data/a.eeg".
        if (!path.isEmpty())
            m_Files.append(QDir::cleanPath(base.absoluteFilePath(path)));
    }
    m_nShellCommand = m_Files.isEmpty() ? FileNew : FileOpen;
}
