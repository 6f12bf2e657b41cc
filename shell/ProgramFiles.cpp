/*
 * Finds shipped files from the program's folder alone, by looking beside it or in the "share"
 * folder next to "bin".
 */
#include "shell/ProgramFiles.h"

#include "shell/FileTypes.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The prefix's data folder when \a programFolder is its "bin".
QString prefixData(const QString& programFolder)
{
    // "/usr/bin" gives "/usr/share". The path is worked out as text, so the folder need not exist;
    // callers check for what they want in it.
    const QDir bin(programFolder);
    return bin.dirName() == QLatin1String("bin") ? QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../share")))
                                                 : QString();
}

} // namespace

namespace ProgramFiles {

QString HelpFolder(const QString& programFolder)
{
    const QString beside = QDir(programFolder).absoluteFilePath(QStringLiteral("help"));
    if (QFileInfo(beside).isDir())
        return beside;
    const QString data = prefixData(programFolder);
    const QString installed = data + QStringLiteral("/velmora/help");
    // The test for empty data matters: without it the path would be "/velmora/help" at the root of
    // the file system.
    return !data.isEmpty() && QFileInfo(installed).isDir() ? installed : QString();
}

bool IsInstalled(const QString& programFolder)
{
    const QString data = prefixData(programFolder);
    return !data.isEmpty() && QFileInfo::exists(data + QStringLiteral("/applications/") + FileTypes::kDesktopFile);
}

} // namespace ProgramFiles
