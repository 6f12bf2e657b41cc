#pragma once
// The exceptions that file, archive and user-cancel failures raise.

#include <QString>

#include <exception>
#include <string>

class CException : public std::exception
{
public:
    ~CException() override = default;
    // The text shown to the user or written to a log.
    virtual QString GetErrorMessage() const = 0;
    const char* what() const noexcept override;

private:
    mutable std::string m_what;
};

// A failure already reported to the user (or a cancel): callers unwind quietly.
class CUserException : public CException
{
public:
    QString GetErrorMessage() const override { return {}; }
};

class CFileException : public CException
{
public:
    enum Cause {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    CFileException(int cause = none, int osError = 0, const QString& fileName = {})
        : m_cause(cause), m_lOsError(osError), m_strFileName(fileName)
    {
    }

    static int OsErrorToCause(int err);
    QString GetErrorMessage() const override;

    int m_cause;
    int m_lOsError;
    QString m_strFileName;
};

class CArchiveException : public CException
{
public:
    enum Cause {
        none = 0,
        genericException = 1,
        readOnly = 2,
        endOfFile = 3,
        writeOnly = 4,
        badIndex = 5,
        badClass = 6,
        badSchema = 7,
    };

    // The text is the archive's file name or, for a record of the wrong
    // schema, "Version mistmatch <class>".
    explicit CArchiveException(int cause = none, const QString& text = {})
        : m_cause(cause), m_strFileName(text)
    {
    }

    QString GetErrorMessage() const override;

    int m_cause;
    QString m_strFileName;
};

[[noreturn]] void AfxThrowArchiveException(int cause, const QString& text = {});
[[noreturn]] void AfxThrowFileException(int cause, int osError = 0, const QString& fileName = {});
[[noreturn]] void AfxThrowUserException();
// Raises badSchema with "Version mistmatch <className>".
[[noreturn]] void ThrowVersionMismatch(const char* className);
