#pragma once
// A file on a POSIX descriptor with 64-bit positions. Writes go straight to
// the kernel (nothing is buffered in the process); Flush makes them durable.
// The Windows share modes are honoured between our own handles, in this and
// other processes, through open-file-description locks.

#include "platform/CException.h"
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class CFile
{
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000, // as exclusive
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
        // With modeRead and shareDenyNone: a brief look that announces
        // nothing, refused only while another handle denies reading.
        modePeek = 0x10000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    // Points at which tests can make an operation fail. Flush is a file's
    // fdatasync, FolderFlush a folder's fsync (path: the folder),
    // DurableWrite a WriteDurablyAt.
    enum class Fault { Open, Read, Write, Flush, SetLength, FolderFlush, Rename, Remove, MakeFolder, DurableWrite };
    // Returns 0 to let the operation run, or the errno it fails with.
    // Threads may call it side by side.
    using FaultHook = std::function<int(Fault fault, const QString& path)>;
    // Process-wide; for tests only. Pass an empty hook to remove it: that
    // waits until no call of the hook runs.
    static void SetFaultHook(FaultHook hook);

    // What changed on disk, told after it succeeded: Open is a file created
    // (Create) or emptied on open (SetLength to 0 follows); Write carries
    // offset and bytes; SetLength the length in offset; Rename the new path
    // in target; MakeFolder a folder created. Changes are numbered in the
    // order they are told (sequence, from 1); a Flush, which may run on
    // another thread than the file's writes, covers the changes numbered
    // below its offset: those told before the sync began.
    // DurableWrite is a write that was durable as it returned (its own
    // bytes and the size that covers them, nothing else of the file).
    struct Change {
        enum Kind { Create, Write, SetLength, Flush, FolderFlush, Rename, Remove, MakeFolder, DurableWrite };
        Kind kind;
        QString path;
        ULONGLONG offset = 0;
        const void* data = nullptr;
        qint64 size = 0;
        QString target;
        ULONGLONG sequence = 0;
    };
    using ChangeHook = std::function<void(const Change& change)>;
    // Process-wide; for tests that log what reaches the disk.
    static void SetChangeHook(ChangeHook hook);

    CFile() = default;
    // Opens or throws CFileException.
    CFile(const QString& path, UINT flags);
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // False on failure, with the reason in *error when given.
    virtual bool Open(const QString& path, UINT flags, CFileException* error = nullptr);
    // Closes; throws when the system reports an error on close.
    virtual void Close();
    // Closes, ignoring every error.
    virtual void Abort();
    virtual bool IsOpen() const { return m_fd >= 0; }

    // Reads up to count bytes at the position; fewer only at the end.
    virtual qint64 Read(void* buffer, qint64 count);
    // Writes all bytes at the position or throws.
    virtual void Write(const void* buffer, qint64 count);
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetPosition() const;
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG length);
    // Makes written data durable (fdatasync).
    virtual void Flush();

    // Positioned I/O that leaves the file position alone; safe to use from
    // several threads on one handle.
    virtual qint64 ReadAt(ULONGLONG position, void* buffer, qint64 count) const;
    virtual void WriteAt(ULONGLONG position, const void* buffer, qint64 count);
    // WriteAt made durable before it returns, without waiting for the rest
    // of the file: a small note (a size claimed) right after a Flush of
    // what it claims. Throws as WriteAt and Flush do.
    void WriteDurablyAt(ULONGLONG position, const void* buffer, qint64 count);

    const QString& GetFilePath() const { return m_path; }
    QString GetFileName() const;
    int GetHandle() const { return m_fd; }

    static void Remove(const QString& path);
    // Makes the entries of a folder (files created or renamed in it)
    // durable; false when the system refuses.
    static bool FlushFolder(const QString& folder);
    static void Rename(const QString& oldPath, const QString& newPath);
    // Creates \a folder and every missing parent, each made durable in its
    // own parent; true when the folder exists.
    static bool MakeFolders(const QString& folder);
    // Makes the entries of \a folders durable, and those of their parents
    // up to the root, each parent synced once: a run that made them may
    // have ended before their parents' syncs. False when a sync failed.
    static bool FlushFolderEntries(const QStringList& folders);
    // The id of the machine's current boot, 16 bytes (the kernel's boot id,
    // new at every start of the machine); empty when the system does not
    // tell. A file written in this boot holds all that was written to it,
    // made durable or not; after a restart only what was made durable.
    static QByteArray BootId();
    // BootId() as a file notes it, in \a size bytes padded with zeros.
    static QByteArray BootNote(qsizetype size);
    // True when \a note, as BootNote made it, names this boot; never while
    // the system does not tell its boot.
    static bool IsThisBoot(QByteArrayView note);
    // For tests: the boot id to give from now on, as after a restart of the
    // machine; empty gives the system's again.
    static void SetBootId(const QByteArray& id);
    // True when the file was last changed since the machine started, by the
    // clocks: what was written to it then is in it, made durable or not.
    // Only for files that do not store the boot they were written in: a
    // clock that restarts behind makes a file of an earlier boot look new.
    static bool ChangedSinceBoot(const QString& path);

protected:
    [[noreturn]] void ThrowErrno(int err) const;
    static int InjectedFault(Fault fault, const QString& path);
    static void Changed(const Change& change);
    // The number the next change told will get.
    static ULONGLONG NextChange();

private:
    bool ApplyShareMode(UINT flags, int& err);

    int m_fd = -1;
    // Holds the share locks when m_fd cannot (a write-only handle).
    int m_lockFd = -1;
    ULONGLONG m_pos = 0;
    QString m_path;
};
