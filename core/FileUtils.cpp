/*
 * Builds file names, asks the system about files, folders and free space, and rewrites files. The
 * name makers try candidates against FileExists until one is missing; they create nothing, so a
 * name is known to be free only at the moment of the test. The size, count and space queries turn
 * a failed lookup into 0. ReplaceFileDurably and SetFileAside report a failure through the
 * optional error text, while KeepFileTail throws.
 */
#include "core/FileUtils.h"

#include "core/AppPaths.h"
#include "platform/CFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// An empty path fails without a system call, and st is filled only when the result is true. Links
// are followed, so a link whose target is gone counts as missing.
bool statPath(const QString& path, struct stat& st)
{
    return !path.isEmpty() && ::stat(path.toLocal8Bit().constData(), &st) == 0;
}

bool isSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

QString withoutTrailingSeparator(QString path)
{
    // The length test keeps the root: "/" stays, while "/data/" becomes "/data".
    if (path.size() > 1 && isSeparator(path.back()))
        path.chop(1);
    return path;
}

QString joinName(const QString& title, const QString& number, const QString& extension)
{
    return extension.isEmpty() ? title + number : title + number + u'.' + extension;
}

} // namespace

qsizetype LastSeparator(const QString& path)
{
    return std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
}

// Each output may be null. "/a.b/clip7.wav" gives "/a.b/", "clip7" and "wav", as the dot is sought
// only after the last separator. Without a separator sep is -1: the folder is empty and the name
// starts at index 0.
void SplitPath(const QString& path, QString* folder, QString* title, QString* extension)
{
    const qsizetype sep = LastSeparator(path);
    const QString name = path.mid(sep + 1);
    // The last dot counts: "a.tar.gz" splits into "a.tar" and "gz", and ".profile" has an empty
    // title.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (folder)
        *folder = path.left(sep + 1);
    if (title)
        *title = dot >= 0 ? name.left(dot) : name;
    if (extension)
        *extension = dot >= 0 ? name.mid(dot + 1) : QString();
}

bool FileExists(const QString& path)
{
    struct stat st {};
    return statPath(withoutTrailingSeparator(path), st);
}

double GetFileLength(const QString& path)
{
    struct stat st {};
    return statPath(path, st) ? double(st.st_size) : 0.0;
}

int CountFolderEntries(const QString& path)
{
    struct stat st {};
    if (!statPath(withoutTrailingSeparator(path), st) || !S_ISDIR(st.st_mode))
        return 0;
    const QDir dir(path);
    return int(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                   .size());
}

QString MakeUniqueFileName(const QString& folder, const QString& title, const QString& extension)
{
    QString base = folder.isEmpty() ? AppPaths::UserDataFolder() : folder;
    // One separator goes because one is added below; the root becomes empty here and so gives
    // "/name".
    if (!base.isEmpty() && isSeparator(base.back()))
        base.chop(1);
    QString candidate = base + u'/' + joinName(title, {}, extension);
    for (int n = 2; FileExists(candidate); ++n)
        candidate = base + u'/' + joinName(title, u'(' + QString::number(n) + u')', extension);
    return candidate;
}

void MakeNextNumberedFileName(QString& path)
{
    QString folder, title, extension;
    SplitPath(path, &folder, &title, &extension);
    if (folder.isEmpty())
        folder = AppPaths::UserDataFolder() + u'/';

    // Only ASCII digits count, since isDigit also accepts digits of other scripts.
    qsizetype digits = 0;
    while (digits < title.size() && title[title.size() - 1 - digits].isDigit()
           && title[title.size() - 1 - digits].unicode() < 128)
        ++digits;
    // A run too long for a 64-bit number is part of the name.
    long long number = 0;
    // Eighteen digits stay well below the 64-bit limit of about 9.2e18, which leaves room to count
    // up. Leading zeros are lost: clip007 is first tried as clip8.
    if (digits > 0 && digits <= 18) {
        number = title.right(digits).toLongLong();
        title.chop(digits);
    }
    if (number == 0)
        number = 2;

    QString candidate;
    do {
        ++number;
        candidate = folder + joinName(title, QString::number(number), extension);
    } while (FileExists(candidate));
    path = candidate;
}

LONGLONG FileSeek64(CFile& file, LONGLONG offset, UINT from)
{
    try {
        return LONGLONG(file.Seek(offset, from));
    } catch (const CFileException&) {
        return -1;
    }
}

LONGLONG FileSize64(CFile& file)
{
    try {
        return LONGLONG(file.GetLength());
    } catch (const CFileException&) {
        return -1;
    }
}

LONGLONG FileTell64(CFile& file)
{
    return file.IsOpen() ? LONGLONG(file.GetPosition()) : 0;
}

// keep must not exceed above, because length - keep is unsigned. With length 1000, above 800 and
// keep 300, bytes 700 to 999 move to the front and the file ends at 300. The tail is read whole
// before the write, as the two ranges may overlap.
void KeepFileTail(CFile& file, ULONGLONG above, ULONGLONG keep)
{
    const ULONGLONG length = file.GetLength();
    if (length <= above)
        return;
    QByteArray tail(qsizetype(keep), Qt::Uninitialized);
    if (file.ReadAt(length - keep, tail.data(), tail.size()) != tail.size())
        throw CFileException(CFileException::endOfFile, 0, file.GetFilePath());
    file.WriteAt(0, tail.constData(), tail.size());
    file.SetLength(keep);
}

ULONGLONG GetDiskFree(const QString& path)
{
    QString target = path;
    struct stat st {};
    if (!statPath(target, st) || !S_ISDIR(st.st_mode)) {
        // A file still to be made cannot be asked about, so its folder stands in: "/data/new" asks
        // "/data", "/new" asks "/", and a bare name asks the current folder.
        const qsizetype sep = LastSeparator(path);
        target = sep > 0 ? path.left(sep) : (sep == 0 ? QStringLiteral("/") : QStringLiteral("."));
    }
    struct statvfs vfs {};
    if (::statvfs(target.toLocal8Bit().constData(), &vfs) != 0)
        return 0;
    // f_bavail leaves out blocks reserved for the superuser and counts in units of f_frsize, not
    // f_bsize.
    return ULONGLONG(vfs.f_bavail) * ULONGLONG(vfs.f_frsize);
}

bool ReplaceFileDurably(const QString& path, const QByteArray& bytes, const QString& tempSuffix, QString* error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!CFile::MakeFolders(folder)) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1").arg(folder);
        return false;
    }
    // A starting program clears away the copies no save holds: one made
    // but not yet held may go, and another is made.
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        // mkstemp overwrites the six X in place, so each attempt builds a new template. The copy
        // lies beside the target because rename works only within one file system.
        QByteArray temp = QFile::encodeName(path + tempSuffix) + "XXXXXX";
        const int fd = ::mkstemp(temp.data()); // mode 0600
        if (fd < 0) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        ::close(fd);
        const QString tempPath = QFile::decodeName(temp);
        // Written through the file layer, so that what it makes durable (the
        // bytes before the rename, the rename after it) can be watched.
        CFile file;
        CFileException refused;
        if (!file.Open(tempPath, CFile::modeWrite | CFile::shareExclusive, &refused)) {
            if (attempt < kAttempts)
                continue;
            if (error)
                *error = refused.GetErrorMessage();
            return false;
        }
        try {
            file.Write(bytes.constData(), bytes.size());
            // Flushed before the rename, or the new name could survive a crash that its bytes did
            // not.
            file.Flush();
            // Renamed while held: what clears the copies crashed saves left
            // behind never takes this one for such.
            CFile::Rename(tempPath, path);
            file.Close();
        } catch (const CFileException& e) {
            if (error)
                *error = e.GetErrorMessage();
            ::unlink(temp.constData());
            return false;
        }
        break;
    }
    // The rename itself must survive a power cut too.
    if (!CFile::FlushFolder(folder))
        qWarning("The folder of %s was not flushed", qPrintable(path));
    // A folder that could not be flushed is only logged, as the new file already stands under its
    // name.
    return true;
}

QString SetFileAside(const QString& path, QString* error)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".damaged-") + stamp;
    // rename silently replaces an existing target, so a free name is found first; the same path
    // set aside twice within a second gets "-2".
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(n);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0)
        return aside;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return {};
}
