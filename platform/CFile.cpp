/*
 * Implements file access on a POSIX descriptor, with the position kept in m_pos and passed to the
 * kernel with each read or write. Open checks the path, opens the descriptor, claims the share
 * mode through locks and only then empties the file. Read and Write go through ReadAt and WriteAt
 * and then advance the position. Operations that touch the disk first ask InjectedFault whether to
 * fail, and those that change it report to Changed after success. The hooks, the change counter
 * and the substitute boot id are shared by the whole process and guarded by two mutexes.
 */
#include "platform/CFile.h"

#include "platform/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <utility>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

namespace {

// Guards g_changeHook, g_changes and g_bootId; g_hook has its own mutex so that a slow hook call
// does not hold up these.
std::mutex g_hookMutex;
std::shared_mutex g_faultHookMutex;
CFile::FaultHook g_hook;
CFile::ChangeHook g_changeHook;
// The number of the last change told. It advances only while a change hook is set.
ULONGLONG g_changes = 0;
std::optional<QByteArray> g_bootId; // a test's restart

// One byte each, far past any real data: holding a read lock on a byte
// announces what this handle does or refuses to others.
constexpr off_t kLockBase = 0x7FFFFFFFFFFF0000LL;
// The first two bytes say what a handle does, the last two what it refuses to others. Processes
// find each other through these exact offsets, so programs that run side by side must agree on
// them.
constexpr off_t kReaderByte = kLockBase + 0;
constexpr off_t kWriterByte = kLockBase + 1;
constexpr off_t kDenyReadByte = kLockBase + 2;
constexpr off_t kDenyWriteByte = kLockBase + 3;

struct flock lockAt(short type, off_t byte)
{
    // Zeroed first because the F_OFD_ commands require l_pid to be 0.
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    return fl;
}

// True when another handle holds a lock on the byte.
bool heldByOther(int fd, off_t byte)
{
    // Asks about a write lock, since that clashes with the read locks announce() sets; asking
    // about a read lock would find none of them. Locks held through the same open file description
    // do not count as another's.
    struct flock fl = lockAt(F_WRLCK, byte);
    if (fcntl(fd, F_OFD_GETLK, &fl) == -1)
        return false;
    return fl.l_type != F_UNLCK;
}

bool announce(int fd, off_t byte)
{
    // Read locks can coexist, so several readers may announce the same byte. EINVAL counts as
    // success, so a system that does not know these locks still lets files open, without share
    // checks.
    struct flock fl = lockAt(F_RDLCK, byte);
    return fcntl(fd, F_OFD_SETLK, &fl) == 0 || errno == EINVAL;
}

QByteArray nativePath(const QString& path)
{
    return path.toLocal8Bit();
}

// Writes all \a count bytes at \a position, each piece with \a flags
// (RWF_DSYNC: durable as it returns); 0 or the error.
int writeAllAt(int fd, ULONGLONG position, const char* in, qint64 count, int flags)
{
    // The kernel may take fewer bytes than asked. With count 10 and 6 written, the next round
    // sends the 4 bytes from in + 6 to position + 6.
    qint64 done = 0;
    while (done < count) {
        iovec piece{const_cast<char*>(in + done), size_t(count - done)};
        const ssize_t n = ::pwritev2(fd, &piece, 1, off_t(position + done), flags);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // A write that makes no progress would repeat forever, so it is reported as a full disk.
        if (n == 0)
            return ENOSPC;
        done += n;
    }
    return 0;
}

} // namespace

void CFile::SetFaultHook(FaultHook hook)
{
    // The exclusive lock waits for running hook calls to return, so a hook must not call
    // SetFaultHook itself.
    std::unique_lock lock(g_faultHookMutex);
    g_hook = std::move(hook);
}

int CFile::InjectedFault(Fault fault, const QString& path)
{
    // Threads ask it side by side: a hook that holds one operation, as a
    // slow disk holds a sync, holds no other. It goes once none runs.
    std::shared_lock lock(g_faultHookMutex);
    return g_hook ? g_hook(fault, path) : 0;
}

void CFile::SetChangeHook(ChangeHook hook)
{
    std::lock_guard lock(g_hookMutex);
    g_changeHook = std::move(hook);
}

void CFile::Changed(const Change& change)
{
    // The hook runs with the mutex held, which keeps the order of calls equal to the order of
    // numbers. The mutex is not recursive: a hook that changes files through CFile or asks for
    // BootId would lock up.
    std::lock_guard lock(g_hookMutex);
    if (!g_changeHook)
        return;
    Change numbered = change;
    numbered.sequence = ++g_changes;
    g_changeHook(numbered);
}

ULONGLONG CFile::NextChange()
{
    // With 7 changes told this returns 8. It reserves nothing: another thread's change may take
    // that number next.
    std::lock_guard lock(g_hookMutex);
    return g_changes + 1;
}

CFile::CFile(const QString& path, UINT flags)
{
    CFileException error;
    if (!Open(path, flags, &error))
        throw error;
}

CFile::~CFile()
{
    // Errors on closing are lost here; a caller that needs them calls Close first.
    Abort();
}

bool CFile::Open(const QString& path, UINT flags, CFileException* error)
{
    // Whatever was open is closed first, so a failed Open leaves the object closed rather than on
    // its former file.
    Abort();
    auto fail = [&](int err) {
        if (error)
            *error = CFileException(CFileException::OsErrorToCause(err), err, path);
        return false;
    };
    if (path.isEmpty())
        return fail(ENOENT);
    if (const int err = InjectedFault(Fault::Open, path))
        return fail(err);

    int oflags = O_CLOEXEC;
    // Without modeWrite or modeReadWrite the file is opened for reading, as modeRead is 0 and has
    // no bit to test.
    switch (flags & 3) {
    case modeWrite: oflags |= O_WRONLY; break;
    case modeReadWrite: oflags |= O_RDWR; break;
    default: oflags |= O_RDONLY; break;
    }
    if (flags & modeCreate) {
        oflags |= O_CREAT;
        if (!(flags & modeNoTruncate))
            oflags |= O_TRUNC;
    }
    // Truncation waits until the share check passed, so a refused open
    // destroys nothing.
    const bool truncate = oflags & O_TRUNC;
    oflags &= ~O_TRUNC;

    // A pipe, socket or device named like a file is none of ours: opening
    // one may wait for a writer for good, or act on a device.
    struct stat st {};
    // Remembered as well to tell a newly created file from an existing one after the open.
    const bool existed = ::stat(nativePath(path).constData(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode))
        return fail(S_ISDIR(st.st_mode) ? EISDIR : ENODEV);
    // Without blocking, for one put in its place meanwhile.
    const int fd = ::open(nativePath(path).constData(), oflags | O_NONBLOCK, 0644);
    if (fd < 0)
        return fail(errno);
    // Told before the checks below, because the new file stays on disk even when they refuse the
    // handle.
    if ((oflags & O_CREAT) && !existed)
        Changed({Change::Create, path});
    // Asked of the descriptor this time, since the path may have come to name something else after
    // the stat above.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        ::close(fd);
        return fail(err);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Set before the share check, which works on m_fd; on a refusal Abort closes the descriptor
    // and with it the locks already taken.
    m_fd = fd;
    m_path = path;
    m_pos = 0;
    int err = 0;
    if (!ApplyShareMode(flags, err)) {
        Abort();
        return fail(err);
    }
    if (truncate) {
        if (::ftruncate(m_fd, 0) != 0) {
            // Saved before Abort, whose close calls may overwrite errno.
            err = errno;
            Abort();
            return fail(err);
        }
        Changed({Change::SetLength, path, 0});
    }
    return true;
}

bool CFile::ApplyShareMode(UINT flags, int& err)
{
    const UINT access = flags & 3;
    const bool reads = access == modeRead || access == modeReadWrite;
    const bool writes = access == modeWrite || access == modeReadWrite;
    const UINT share = flags & 0x70;
    // Not while a child still holds our files: their locks are no other's.
    const std::shared_lock children(ChildProcess::FilesLock());
    // A peek sets no lock, so later openers do not notice it; it looks only at whether someone
    // denies reading.
    if ((flags & modePeek) && access == modeRead && share == shareDenyNone) {
        if (!heldByOther(m_fd, kDenyReadByte))
            return true;
        err = EAGAIN;
        return false;
    }
    // Read locks need a readable descriptor: a write-only handle keeps its
    // locks on a read-only twin of itself.
    int lockFd = m_fd;
    if (access == modeWrite) {
        // Opening through /proc reaches the very file behind m_fd, even if its path was renamed or
        // replaced meanwhile.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        m_lockFd = ::open(self.constData(), O_RDONLY | O_CLOEXEC);
        if (m_lockFd < 0)
            return true; // no way to announce; the open itself stands
        lockFd = m_lockFd;
    }
    // shareCompat is 0, so flags that name no share mode deny both reading and writing to others.
    const bool denyWrite = share == shareCompat || share == shareExclusive || share == shareDenyWrite;
    const bool denyRead = share == shareCompat || share == shareExclusive || share == shareDenyRead;

    // Each wish is checked against its opposite. A handle with modeRead and shareDenyWrite needs
    // the deny-read and writer bytes free and then announces itself as reader and as denying
    // writes. A second one like it passes; one with modeReadWrite is refused, because it writes.
    auto conflicts = [&] {
        return (writes && heldByOther(lockFd, kDenyWriteByte))
               || (reads && heldByOther(lockFd, kDenyReadByte))
               || (denyWrite && heldByOther(lockFd, kWriterByte))
               || (denyRead && heldByOther(lockFd, kReaderByte));
    };
    // Checked again after announcing: of two handles opened at the same
    // instant, each then sees the other, and both are refused rather than
    // both admitted.
    const bool ok = !conflicts() && (!reads || announce(lockFd, kReaderByte))
                    && (!writes || announce(lockFd, kWriterByte))
                    && (!denyRead || announce(lockFd, kDenyReadByte))
                    && (!denyWrite || announce(lockFd, kDenyWriteByte)) && !conflicts();
    // Locks announced before the refusal are left in place here; Open drops them by calling Abort.
    if (!ok)
        err = EAGAIN;
    return ok;
}

void CFile::Close()
{
    if (m_lockFd >= 0)
        ::close(std::exchange(m_lockFd, -1));
    if (m_fd < 0)
        return;
    // m_fd is cleared before the close, so a throw leaves the object closed and the destructor
    // cannot close a number the system may have given to another file. EINTR is no error here, as
    // Linux has released the descriptor by then.
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        ThrowErrno(errno);
}

void CFile::Abort()
{
    // Can be called repeatedly: both descriptors become -1, and a closed object is left as it is.
    if (m_lockFd >= 0)
        ::close(std::exchange(m_lockFd, -1));
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void CFile::ThrowErrno(int err) const
{
    throw CFileException(CFileException::OsErrorToCause(err), err, m_path);
}

qint64 CFile::ReadAt(ULONGLONG position, void* buffer, qint64 count) const
{
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_path);
    if (const int err = InjectedFault(Fault::Read, m_path))
        ThrowErrno(err);
    // pread takes its own offset and moves no shared position. Reading 20 bytes at position 90 of
    // a 100-byte file gets 10, then 0, and returns 10.
    qint64 done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t n = ::pread(m_fd, out + done, size_t(count - done), off_t(position + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno);
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

void CFile::WriteAt(ULONGLONG position, const void* buffer, qint64 count)
{
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_path);
    if (const int err = InjectedFault(Fault::Write, m_path))
        ThrowErrno(err);
    // A failure part way can leave some bytes written; no change is told for them.
    if (const int err = writeAllAt(m_fd, position, static_cast<const char*>(buffer), count, 0))
        ThrowErrno(err);
    Changed({Change::Write, m_path, position, buffer, count});
}

qint64 CFile::Read(void* buffer, qint64 count)
{
    // When ReadAt throws, m_pos stays where it was, so the caller can try again from the same
    // place. Write behaves alike.
    const qint64 n = ReadAt(m_pos, buffer, count);
    m_pos += ULONGLONG(n);
    return n;
}

void CFile::Write(const void* buffer, qint64 count)
{
    WriteAt(m_pos, buffer, count);
    m_pos += ULONGLONG(count);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from)
{
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_path);
    // No system call moves anything; only m_pos changes. In a 100-byte file, Seek(-10, end) gives
    // 90. A target past the end is accepted, a negative one raises badSeek, and a value of from
    // other than current or end counts from the beginning.
    LONGLONG base = 0;
    if (from == current)
        base = LONGLONG(m_pos);
    else if (from == end)
        base = LONGLONG(GetLength());
    const LONGLONG target = base + offset;
    if (target < 0)
        throw CFileException(CFileException::badSeek, EINVAL, m_path);
    m_pos = ULONGLONG(target);
    return m_pos;
}

ULONGLONG CFile::GetPosition() const
{
    return m_pos;
}

ULONGLONG CFile::GetLength() const
{
    // Asked of the system on each call, so growth through another handle is seen.
    struct stat st {};
    if (m_fd < 0 || fstat(m_fd, &st) != 0)
        throw CFileException(CFileException::invalidFile, m_fd < 0 ? EBADF : errno, m_path);
    return ULONGLONG(st.st_size);
}

void CFile::SetLength(ULONGLONG length)
{
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_path);
    if (const int err = InjectedFault(Fault::SetLength, m_path))
        ThrowErrno(err);
    // Leaves m_pos alone, so it may lie past the new end after shortening. Bytes added by
    // lengthening read as zeros.
    if (::ftruncate(m_fd, off_t(length)) != 0)
        ThrowErrno(errno);
    Changed({Change::SetLength, m_path, length});
}

void CFile::Flush()
{
    // A closed file is passed over silently here, where reads and writes raise invalidFile.
    if (m_fd < 0)
        return;
    if (const int err = InjectedFault(Fault::Flush, m_path))
        ThrowErrno(err);
    // Must be taken before the sync. With 7 changes told it is 8, so a write that another thread
    // tells as number 8 during the sync is not claimed as durable.
    const ULONGLONG covered = NextChange();
    // EINVAL means the descriptor cannot be synced at all, and is taken as success.
    if (::fdatasync(m_fd) != 0 && errno != EINVAL)
        ThrowErrno(errno);
    Changed({Change::Flush, m_path, covered});
}

void CFile::WriteDurablyAt(ULONGLONG position, const void* buffer, qint64 count)
{
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_path);
    if (const int err = InjectedFault(Fault::DurableWrite, m_path))
        ThrowErrno(err);
    const auto* in = static_cast<const char*>(buffer);
    int err = writeAllAt(m_fd, position, in, count, RWF_DSYNC);
    // The second attempt starts again at the first byte; any part already written is overwritten
    // with the same bytes.
    if (err == EOPNOTSUPP || err == ENOSYS || err == EINVAL) {
        // A system without writes synced one by one: the whole file.
        err = writeAllAt(m_fd, position, in, count, 0);
        if (err == 0 && ::fdatasync(m_fd) != 0 && errno != EINVAL)
            err = errno;
    }
    if (err)
        ThrowErrno(err);
    // Told as one DurableWrite whichever way was taken; the fallback tells no separate Write or
    // Flush.
    Changed({Change::DurableWrite, m_path, position, buffer, count});
}

QString CFile::GetFileName() const
{
    return QFileInfo(m_path).fileName();
}

void CFile::Remove(const QString& path)
{
    // An injected error takes the place of the system call, so the file is still there afterwards.
    // Rename works the same way.
    int err = InjectedFault(Fault::Remove, path);
    if (err == 0 && ::unlink(nativePath(path).constData()) != 0)
        err = errno;
    if (err)
        throw CFileException(CFileException::OsErrorToCause(err), err, path);
    Changed({Change::Remove, path});
}

bool CFile::FlushFolder(const QString& folder)
{
    // Failures come back as false, unlike those of Flush, which throws.
    if (InjectedFault(Fault::FolderFlush, folder))
        return false;
    const int fd = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    if (ok)
        Changed({Change::FolderFlush, QFileInfo(folder).absoluteFilePath()});
    return ok;
}

void CFile::Rename(const QString& oldPath, const QString& newPath)
{
    int err = InjectedFault(Fault::Rename, oldPath);
    // An existing file at newPath is replaced in one step. The new name survives a power cut for
    // certain only after FlushFolder on its folder.
    if (err == 0 && ::rename(nativePath(oldPath).constData(), nativePath(newPath).constData()) != 0)
        err = errno;
    if (err)
        throw CFileException(CFileException::OsErrorToCause(err), err, oldPath);
    Changed({Change::Rename, oldPath, 0, nullptr, 0, newPath});
}

bool CFile::MakeFolders(const QString& folder)
{
    const QString path = QFileInfo(folder).absoluteFilePath();
    struct stat st {};
    // Ends the recursion at the first ancestor that exists; one that is not a folder makes the
    // whole call fail. For /a/b/c with only /a present, b is made and /a synced, then c is made
    // and /a/b synced.
    if (::stat(nativePath(path).constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const QString parent = QFileInfo(path).absolutePath();
    // The root is its own parent, which stops the climb there.
    if (parent == path || !MakeFolders(parent))
        return false;
    if (InjectedFault(Fault::MakeFolder, path))
        return false;
    // EEXIST is accepted because another thread or process may have made the folder since the
    // stat.
    if (::mkdir(nativePath(path).constData(), 0755) != 0 && errno != EEXIST)
        return false;
    Changed({Change::MakeFolder, path});
    // A folder that vanishes with a power cut takes its files along.
    return FlushFolder(parent);
}

bool CFile::FlushFolderEntries(const QStringList& folders)
{
    QStringList parents;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        // cleanPath drops a trailing slash, without which the parent of "/a/b/" would come out as
        // "/a/b" itself. From /a/b/c the loop collects /a/b, /a and /.
        for (QString path = QFileInfo(QDir::cleanPath(folder)).absoluteFilePath();;) {
            const QString parent = QFileInfo(path).absolutePath();
            if (parent == path)
                break;
            if (!parents.contains(parent))
                parents.append(parent);
            path = parent;
        }
    }
    bool ok = true;
    for (const QString& parent : parents)
        ok = FlushFolder(parent) && ok;
    return ok;
}

QByteArray CFile::BootId()
{
    {
        // The lock covers only the look at the test's id and is released before the system file is
        // read.
        std::lock_guard lock(g_hookMutex);
        if (g_bootId)
            return *g_bootId;
    }
    // The same for the whole life of the process.
    static const QByteArray system = [] {
        QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        // The kernel gives the id as UUID text, which becomes 16 bytes. Text that cannot be parsed
        // gives an empty id, and that too is kept for the life of the process.
        const QUuid id = QUuid::fromString(QLatin1String(file.readAll().trimmed()));
        return id.isNull() ? QByteArray() : id.toRfc4122();
    }();
    return system;
}

QByteArray CFile::BootNote(qsizetype size)
{
    QByteArray note = BootId();
    // Cuts as well as pads: a size of 20 adds four zeros to a 16-byte id, a size of 8 keeps its
    // first 8 bytes. With no id known, the note is all zeros.
    note.resize(size, '\0');
    return note;
}

bool CFile::IsThisBoot(QByteArrayView note)
{
    // The first test is needed because notes made while the id is unknown are all zeros and would
    // equal each other across restarts.
    return !BootId().isEmpty() && note == BootNote(note.size());
}

void CFile::SetBootId(const QByteArray& id)
{
    std::lock_guard lock(g_hookMutex);
    if (id.isEmpty())
        g_bootId.reset();
    else
        g_bootId = id;
}

bool CFile::ChangedSinceBoot(const QString& path)
{
    struct stat st {};
    struct timespec now {}, up {};
    // When the file or a clock cannot be read the answer is false, so the caller does not count on
    // data that may not have been made durable.
    if (::stat(nativePath(path).constData(), &st) != 0 || clock_gettime(CLOCK_REALTIME, &now) != 0
        || clock_gettime(CLOCK_BOOTTIME, &up) != 0)
        return false;
    // The start of the machine is the present time less the time it has been up. At 1000000 s with
    // 600 s up it is 999400, so a file changed at 999500 gives true and one changed at 999000
    // false. CLOCK_BOOTTIME includes time asleep; a clock without it would put the start too late.
    const double boot = double(now.tv_sec - up.tv_sec) + double(now.tv_nsec - up.tv_nsec) * 1e-9;
    const double changed = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) * 1e-9;
    return changed > boot;
}
