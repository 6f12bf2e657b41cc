/*
 * Turns failure codes into text and raises the exceptions that carry them. An errno value passes
 * through OsErrorToCause to become a cause, the cause and a file name are stored in the exception,
 * and GetErrorMessage picks a sentence by cause and puts the name in it. The throwing functions at
 * the end are short forms for callers elsewhere.
 */
#include "platform/CException.h"

#include <cerrno>

const char* CException::what() const noexcept
{
    // GetErrorMessage builds strings and may throw for want of memory; an exception leaving this
    // noexcept function would end the process.
    try {
        m_what = GetErrorMessage().toStdString();
    } catch (...) {
        return "exception";
    }
    // The pointer refers to m_what, so it lasts until the next call of what() on this object or
    // until the object is destroyed.
    return m_what.c_str();
}

int CFileException::OsErrorToCause(int err)
{
    switch (err) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EISDIR: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS: return accessDenied;
    case EBADF: return invalidFile;
    case EBUSY: return removeCurrentDir;
    case EINVAL:
    case ESPIPE:
    case EOVERFLOW: return badSeek;
    case EIO: return hardIO;
    // CFile::Open reports a refused share mode as EAGAIN, which reaches the user as a sharing
    // violation through this case.
    case EAGAIN: return sharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return diskFull;
    default: return genericException;
    }
}

QString CFileException::GetErrorMessage() const
{
    // Indexed by Cause, so the order must follow the enum from none (0) to endOfFile (14).
    static const char* const texts[] = {
        "No error occurred.",
        "An unspecified error occurred while accessing %1.",
        "%1 was not found.",
        "%1 contains an incorrect path.",
        "%1 could not be opened because there are too many open files.",
        "Access to %1 was denied.",
        "An incorrect file handle was associated with %1.",
        "%1 could not be removed because it is the current directory.",
        "%1 could not be created because the directory is full.",
        "Seek failed on %1.",
        "A hardware I/O error was reported while accessing %1.",
        "A sharing violation occurred while accessing %1.",
        "A locking violation occurred while accessing %1.",
        "Disk full while accessing %1.",
        "An attempt was made to access %1 past its end.",
    };
    // A cause outside the table falls back to the general text: 13 gives "Disk full while
    // accessing ...", while 99 is read as 1.
    const int cause = m_cause >= 0 && m_cause <= endOfFile ? m_cause : genericException;
    const QString name = m_strFileName.isEmpty() ? QStringLiteral("an unnamed file") : m_strFileName;
    QString text = QString::fromLatin1(texts[cause]);
    return cause == none ? text : text.arg(name);
}

QString CArchiveException::GetErrorMessage() const
{
    // A text from ThrowVersionMismatch is already a whole message and not a file name. The prefix
    // must equal the one written there letter for letter, or the message would be put into the
    // "incorrect schema" sentence as if it were a name.
    if (m_cause == badSchema && m_strFileName.startsWith(QLatin1String("Version mistmatch")))
        return m_strFileName;
    static const char* const texts[] = {
        "No error occurred.",
        "An unexpected error occurred while reading %1.",
        "An attempt was made to write to %1 while it was opened for reading.",
        "An unexpected end of file was encountered while reading %1.",
        "An attempt was made to read from %1 while it was opened for writing.",
        "%1 has an incorrect format.",
        "%1 contained an unexpected object.",
        "%1 contains an incorrect schema.",
    };
    const int cause = m_cause >= 0 && m_cause <= badSchema ? m_cause : genericException;
    const QString name = m_strFileName.isEmpty() ? QStringLiteral("an unnamed file") : m_strFileName;
    QString text = QString::fromLatin1(texts[cause]);
    // The text for none has no %1 to fill, so it is returned without arg().
    return cause == none ? text : text.arg(name);
}

void AfxThrowArchiveException(int cause, const QString& text)
{
    throw CArchiveException(cause, text);
}

void AfxThrowFileException(int cause, int osError, const QString& fileName)
{
    throw CFileException(cause, osError, fileName);
}

void AfxThrowUserException()
{
    throw CUserException();
}

void ThrowVersionMismatch(const char* className)
{
    throw CArchiveException(CArchiveException::badSchema,
                            QStringLiteral("Version mistmatch ") + QLatin1String(className));
}
