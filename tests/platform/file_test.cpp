/*
 * Exercises the file class on real temporary files: offsets above 4 GiB, error causes, share modes
 * between handles and between processes, and faults injected through a hook. Open reports failure
 * by its result and an optional exception object, while the constructor, Seek, Write and Flush
 * throw. Sharing is tested within one process, across a fork and beside programs being started,
 * because a handle must be refused or let in by the same rules each time.
 */
#include "platform/CFile.h"
#include "platform/ChildProcess.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Only the path is built, the file itself is not created; the tests of failed opens rely on that.
QString NewPath(const char* name)
{
    return vmtest::MakeTempFolder() + u'/' + QLatin1String(name);
}

// The hook is set by a static call and so is not tied to one file object. Clearing it in the
// destructor also covers a block left by an exception or a failed assertion. Guards must not be
// nested: the inner one clears the hook and does not bring back the outer one.
struct FaultHookGuard {
    explicit FaultHookGuard(CFile::FaultHook hook) { CFile::SetFaultHook(std::move(hook)); }
    ~FaultHookGuard() { CFile::SetFaultHook({}); }
};

} // namespace

TEST(File, ReadsWritesAndSeeksPastFourGigabytes)
{
    const QString path = NewPath("big.bin");
    CFile file(path, CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyWrite);
    // The offset is 5368709123; cut to 32 bits it would become 1073741827, and the position and
    // length checks below would notice.
    const ULONGLONG far = 5ULL * 1024 * 1024 * 1024 + 3; // a sparse file above 4 GiB
    EXPECT_EQ(file.Seek(LONGLONG(far), CFile::begin), far);
    file.Write("abc", 3);
    EXPECT_EQ(file.GetLength(), far + 3);
    EXPECT_EQ(file.GetPosition(), far + 3);

    char buf[8] = {};
    // Eight bytes are asked for but two lie between far + 1 and the end, so a short count is a
    // normal result, not an error.
    EXPECT_EQ(file.ReadAt(far + 1, buf, 8), 2);
    EXPECT_EQ(QByteArray(buf, 2), QByteArray("bc"));
    EXPECT_EQ(file.Seek(-3, CFile::end), far);
    EXPECT_EQ(file.Read(buf, 3), 3);
    EXPECT_EQ(file.Read(buf, 3), 0) << "reading at the end gives nothing";

    file.SetLength(10);
    EXPECT_EQ(file.GetLength(), 10u);
    // With a length of 10 this would land at -1, before the start of the file.
    EXPECT_THROW(file.Seek(-11, CFile::end), CFileException);
    file.Flush();
    file.Close();
    EXPECT_FALSE(file.IsOpen());
}

TEST(File, OpenFailuresReportTheirCause)
{
    CFileException error;
    CFile file;
    EXPECT_FALSE(file.Open(NewPath("missing.bin"), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_lOsError, ENOENT);
    EXPECT_TRUE(error.GetErrorMessage().contains(QLatin1String("missing.bin")));

    // Linux lets a folder be opened for reading, so this refusal needs a check beyond the result
    // of the system's open call.
    EXPECT_FALSE(file.Open(vmtest::MakeTempFolder(), CFile::modeRead | CFile::shareDenyNone, &error));
    EXPECT_EQ(error.m_cause, CFileException::badPath);
    EXPECT_FALSE(file.Open({}, CFile::modeRead, &error));
    EXPECT_THROW(CFile(NewPath("nope"), CFile::modeRead), CFileException);
}

TEST(File, ShareModesBetweenHandles)
{
    const QString path = NewPath("shared.bin");
    // The file must exist first, since no case below passes modeCreate. The temporary QFile closes
    // at the end of this statement and leaves no handle behind to disturb the cases.
    QFile(path).open(QIODevice::WriteOnly);
    const UINT rd = CFile::modeRead, rw = CFile::modeReadWrite;
    // Sharing is checked both ways: the new handle's access against what the open one denies, and
    // the open one's access against what the new one denies. A writer denying writers and a reader
    // sharing all get along, but a reader denying writers cannot join an open writer. A peek still
    // yields to a handle that denies readers, yet does not itself stand in the way of a later
    // exclusive open.
    const struct {
        const char* name;
        UINT first;
        UINT second;
        bool secondOpens;
    } cases[] = {
        {"two readers sharing all", rd | CFile::shareDenyNone, rd | CFile::shareDenyNone, true},
        {"reader denying writers while a writer is open", rw | CFile::shareDenyNone,
         rd | CFile::shareDenyWrite, false},
        {"writer while a reader denies writers", rd | CFile::shareDenyWrite, rw | CFile::shareDenyNone,
         false},
        {"reader sharing all beside a writer denying writers", rw | CFile::shareDenyWrite,
         rd | CFile::shareDenyNone, true},
        {"two readers denying writers", rd | CFile::shareDenyWrite, rd | CFile::shareDenyWrite, true},
        {"second writer beside a writer denying writers", rw | CFile::shareDenyWrite,
         rw | CFile::shareDenyNone, false},
        {"anything beside an exclusive handle", rd | CFile::shareExclusive, rd | CFile::shareDenyNone,
         false},
        {"the default share mode is exclusive", rd, rd | CFile::shareDenyNone, false},
        {"a peek beside a reader denying writers", rd | CFile::shareDenyWrite,
         rd | CFile::shareDenyNone | CFile::modePeek, true},
        {"a peek beside a handle denying readers", rw | CFile::shareDenyRead,
         rd | CFile::shareDenyNone | CFile::modePeek, false},
        {"an exclusive handle beside a peek", rd | CFile::shareDenyNone | CFile::modePeek,
         rw | CFile::shareExclusive, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both handles live in one process, so the check has to work per handle; POSIX record
        // locks, owned by the process, would let both through. The handles close at the end of
        // each pass, which leaves the file free for the next case.
        CFile first;
        ASSERT_TRUE(first.Open(path, c.first));
        CFile second;
        CFileException error;
        EXPECT_EQ(second.Open(path, c.second, &error), c.secondOpens);
        if (!c.secondOpens) {
            EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
        }
    }
}

TEST(File, ShareModesHoldAcrossProcesses)
{
    const QString path = NewPath("recorded.chunk");
    CFile writer(path, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite);
    writer.Write("data", 4);
    const pid_t child = fork();
    if (child == 0) {
        CFile reader;
        const bool denied = !reader.Open(path, CFile::modeRead | CFile::shareDenyWrite);
        const bool shared = reader.Open(path, CFile::modeRead | CFile::shareDenyNone);
        // The child reports through its exit code, and _exit keeps it from running destructors and
        // the test framework's exit code inherited from the parent.
        _exit(denied && shared ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A program started beside an open record holds none of its files: the
// record, closed meanwhile, opens again at once as the only handle.
TEST(File, AProgramStartedMeanwhileHoldsNoneOfOurFiles)
{
    const QString path = NewPath("record.bin");
    const QString program = QStandardPaths::findExecutable(QStringLiteral("true"));
    ASSERT_FALSE(program.isEmpty());
    // One start is tried before the thread begins: the loop below waits for 50 successful starts
    // and would not end if the program could not be started.
    ASSERT_TRUE(ChildProcess::StartDetached(program, {}));
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    // Between here and the join there must be no ASSERT: returning early would destroy a joinable
    // thread, which terminates the whole test program.
    std::thread starter([&] {
        while (!stop.load())
            if (ChildProcess::StartDetached(program, {}))
                ++started;
    });
    int refused = 0;
    // The loop goes on until both counts are reached, 200 opens and 50 starts, so that the two
    // really overlap.
    for (int i = 0; i < 200 || started.load() < 50; ++i) {
        // Closed at the end of each pass. If a child had kept a copy of the descriptor, the lock
        // could outlive this object and the next open would be refused.
        CFile record;
        if (!record.Open(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite
                                   | CFile::shareDenyWrite))
            ++refused;
    }
    stop = true;
    starter.join();
    EXPECT_EQ(refused, 0);
}

TEST(File, RefusedOpenDoesNotTruncate)
{
    const QString path = NewPath("keep.bin");
    CFile holder(path, CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyWrite);
    holder.Write("precious", 8);
    CFile other;
    // Truncating as part of the system's open call would empty the file before the share check
    // could refuse; the length of 8 shows that the check comes first.
    EXPECT_FALSE(other.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyNone));
    EXPECT_EQ(holder.GetLength(), 8u);
}

TEST(File, InjectedFaultsReachTheCaller)
{
    const QString path = NewPath("faulty.bin");
    CFile file(path, CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyWrite);
    file.Write("ok", 2);
    {
        // The hook returns the error number to fail with, or 0 to let the operation go ahead.
        FaultHookGuard guard([](CFile::Fault fault, const QString&) {
            return fault == CFile::Fault::Write ? ENOSPC : 0;
        });
        try {
            file.Write("more", 4);
            FAIL();
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::diskFull);
        }
        EXPECT_EQ(file.GetPosition(), 2u) << "a failed write does not move the position";
    }
    {
        FaultHookGuard guard([](CFile::Fault fault, const QString&) {
            return fault == CFile::Fault::Flush ? EIO : 0;
        });
        EXPECT_THROW(file.Flush(), CFileException);
    }
    {
        // Sharing alone would admit this reader, since it denies nothing and the open handle
        // denies only writers. The failure can therefore come only from the hook.
        FaultHookGuard guard([&](CFile::Fault fault, const QString& p) {
            return fault == CFile::Fault::Open && p == path ? EACCES : 0;
        });
        CFile again;
        CFileException error;
        EXPECT_FALSE(again.Open(path, CFile::modeRead | CFile::shareDenyNone, &error));
        EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    }
    // The handle survives the faults, and the failed write left nothing behind: 2 bytes plus 1
    // make 3.
    file.Write("!", 1);
    EXPECT_EQ(file.GetLength(), 3u);
}
