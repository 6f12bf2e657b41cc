/*
 * Builds the texts that tell a freedesktop desktop about the record files and puts them below a
 * data folder. Register calls WriteFiles, which compares each file with what is there and writes
 * only the differences, then starts the cache tool for each part that changed. A run that finds
 * everything up to date therefore writes nothing and starts no process.
 */
#include "shell/FileTypes.h"

#include "platform/ChildProcess.h"
#include "shell/Pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

QString xmlEscaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// Writes \a bytes unless the file holds them already; true when the file now
// holds them, \a changed when it was written.
bool writeIfChanged(const QString& path, const QByteArray& bytes, bool& changed)
{
    QFile current(path);
    // Equal content counts as success with changed left alone, so callers must start it at false.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == bytes)
        return true;
    current.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failure half way
    // leaves the old file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return false;
    changed = true;
    return true;
}

void startTool(const char* tool, const QString& folder)
{
    // A tool that is not on the path is passed over silently, and the result of the start is not
    // looked at.
    const QString program = QStandardPaths::findExecutable(QLatin1String(tool));
    if (!program.isEmpty())
        ChildProcess::StartDetached(program, {folder});
}

} // namespace

namespace FileTypes {

QString MimePackageText(const QString& comment)
{
    // The three values go in with one arg call, which replaces in a single pass: a "%1" inside the
    // comment stays as it is. Chained calls would replace it too.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                          "  <mime-type type=\"%1\">\n"
                          "    <comment>%2</comment>\n"
                          "    <icon name=\"%3\"/>\n"
                          "    <glob pattern=\"*.tarvik_eeg\"/>\n"
                          "    <glob pattern=\"*.eeg\"/>\n"
                          "  </mime-type>\n"
                          "</mime-info>\n")
        .arg(kMimeType, xmlEscaped(comment), kIconName);
}

QString QuoteExecArgument(const QString& program)
{
    // Inside double quotes the Exec key reserves these four; the key's
    // string escaping then doubles every backslash, and "%" stands for "%%".
    QString quoted;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // Has to follow the loop, to double the backslashes added there as well. A "$" ends up as two
    // backslashes and "$", and a single backslash as four. A program "a%b" becomes "a%%b".
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

QString DesktopEntryText(const QString& program, const QString& name, const QString& comment)
{
    // Each key takes one line; a line break inside the name or comment would begin a new key.
    const auto oneLine = [](QString text) { return text.replace(u'\n', u' ').replace(u'\r', u' '); };
    // "%F" is not a place for arg, which looks for digits, so it reaches the file, where the
    // desktop replaces it with the chosen files.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Comment=%2\n"
                          "Exec=%3 %F\n"
                          "Icon=%4\n"
                          "Terminal=false\n"
                          "MimeType=%5;\n"
                          "Categories=Science;MedicalSoftware;\n")
        .arg(oneLine(name), oneLine(comment), QuoteExecArgument(program), kIconName, kMimeType);
}

bool WriteFiles(const QString& dataHome, const QString& program, const QString& name, const QString& comment,
                Changes* changes)
{
    if (dataHome.isEmpty())
        return false;
    // Needed before the icon is read from ":/pictures" below.
    InitPictureResources();
    Changes written;
    bool ok = writeIfChanged(dataHome + QStringLiteral("/mime/packages/velmora.xml"),
                             MimePackageText(comment).toUtf8(), written.mime);
    // The write stands before "&& ok", so a failure of one file does not keep the next from being
    // tried.
    ok = writeIfChanged(dataHome + QStringLiteral("/applications/") + kDesktopFile,
                        DesktopEntryText(program, name, comment).toUtf8(), written.desktop)
         && ok;
    QFile icon(QStringLiteral(":/pictures/velmora.svg"));
    // Used only to satisfy the call: Changes has no entry for the icon, and a new icon alone
    // starts no tool.
    bool iconChanged = false;
    ok = icon.open(QIODevice::ReadOnly)
         && writeIfChanged(dataHome + QStringLiteral("/icons/hicolor/scalable/apps/") + kIconName
                               + QStringLiteral(".svg"),
                           icon.readAll(), iconChanged)
         && ok;
    if (changes)
        *changes = written;
    return ok;
}

bool Register(const QString& dataHome, const QString& program, const QString& name, const QString& comment)
{
    Changes changes;
    const bool ok = WriteFiles(dataHome, program, name, comment, &changes);
    // Depends on what was written, not on ok: when the desktop entry fails, a new mime package
    // still gets its cache refreshed.
    if (changes.mime)
        startTool("update-mime-database", dataHome + QStringLiteral("/mime"));
    if (changes.desktop)
        startTool("update-desktop-database", dataHome + QStringLiteral("/applications"));
    return ok;
}

} // namespace FileTypes
