// Module logs: where they go, trimming, the bytes written, sharing, threads.

#include "core/AppPaths.h"
#include "core/log/CLogFile.h"
#include "core/settings/Profile.h"
#include "platform/CFile.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <thread>

namespace {

// The paths, the fault hook and the table of logs are process-wide, so each test points them at a
// new temporary folder and TearDown puts them back. The Log folder does not exist until a log is
// opened in it.
class LogFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_data = vmtest::MakeTempFolder(QStringLiteral("data"));
        AppPaths::SetUserDataFolder(m_data);
        AppPaths::SetProgramTitle(QStringLiteral("velmora"));
        AppPaths::ResetAppDataFolder();
    }
    void TearDown() override
    {
        // The hook goes first, so that closing the logs runs without a fault left by a test that
        // ended early.
        CFile::SetFaultHook({});
        CLogFile::CloseRegistered();
        AppPaths::SetUserDataFolder(QString());
        AppPaths::SetProgramTitle(QString());
        AppPaths::ResetAppDataFolder();
    }

    QString LogFolder() const { return m_data + QStringLiteral("/velmora/Log"); }

    QString m_data;
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Bytes whose position can be told from their value.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The product alone would repeat every 256 bytes; the quotient shifts later blocks. Byte 0 is
    // 0, while byte 256 is (1792 + 1) & 0xff = 1, so a tail cut a few bytes off is noticed.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

} // namespace

TEST_F(LogFileTest, TableHoldsAtMost1024Logs)
{
    std::vector<std::unique_ptr<CLogFile>> logs;
    // Counting from what the table already holds keeps the test independent of logs registered
    // elsewhere in the process.
    while (CLogFile::Registered().size() < size_t(CLogFile::kMaxLogs))
        logs.push_back(std::make_unique<CLogFile>("Many.log"));
    ::testing::internal::CaptureStderr();
    // One log too many is not refused: it is named on stderr and left out of the table.
    CLogFile extra("Extra.log");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Extra.log"), std::string::npos);
    const std::vector<CLogFile*> registered = CLogFile::Registered();
    EXPECT_EQ(std::count(registered.begin(), registered.end(), &extra), 0);
    // It still works as a log.
    EXPECT_TRUE(extra.Open(QStringLiteral("Extra.log")));
    // Destroying a registered log frees its place, and the next one made is appended at the end.
    logs.pop_back();
    CLogFile next("Next.log");
    EXPECT_EQ(CLogFile::Registered().back(), &next);
}

TEST_F(LogFileTest, PathRule)
{
    CLogFile bare("Drv_Hid_4.log");
    EXPECT_TRUE(bare.Open(QStringLiteral("Drv_Hid_4.log")));
    EXPECT_EQ(bare.GetFilePath(), LogFolder() + QStringLiteral("/Drv_Hid_4.log"));
    EXPECT_TRUE(QFileInfo::exists(bare.GetFilePath()));

    CLogFile other;
    EXPECT_TRUE(other.Open(QStringLiteral("Wave.txt"))); // any extension becomes ".log"
    EXPECT_EQ(other.GetFilePath(), LogFolder() + QStringLiteral("/Wave.log"));
    // Without a name the program title, set to "velmora" in SetUp, gives the file name. Opening
    // again also moves the same object to another file.
    EXPECT_TRUE(other.Open());
    EXPECT_EQ(other.GetFilePath(), LogFolder() + QStringLiteral("/velmora.log"));

    // A name with a folder is used as it stands, outside the Log folder, and the inner ".wmv" is
    // kept.
    const QString beside = vmtest::MakeTempFolder(QStringLiteral("video")) + QStringLiteral("/clip.wmv.log");
    EXPECT_TRUE(other.Open(beside));
    EXPECT_EQ(other.GetFilePath(), beside);

    // Without an application-data folder a bare name has nowhere to go.
    AppPaths::SetAppDataFolder(QString());
    CLogFile nowhere;
    EXPECT_FALSE(nowhere.Open(QStringLiteral("x.log")));
    EXPECT_FALSE(nowhere.IsOpen());
    EXPECT_EQ(nowhere.GetFilePath(), QString());
}

TEST_F(LogFileTest, ConstructionOnlyRegistersOpenRegisteredOpens)
{
    CLogFile first("First.log");
    CLogFile main;
    EXPECT_FALSE(first.IsOpen());
    EXPECT_FALSE(QDir(LogFolder()).exists());
    const std::vector<CLogFile*> logs = CLogFile::Registered();
    // Other logs may stand in the table already, so only its last two entries are compared, in
    // order of construction.
    ASSERT_GE(logs.size(), 2u);
    EXPECT_EQ(logs[logs.size() - 2], &first);
    EXPECT_EQ(logs.back(), &main);

    CLogFile::OpenRegistered();
    EXPECT_TRUE(first.IsOpen());
    EXPECT_FALSE(main.IsOpen()); // the main log is opened by start-up
    EXPECT_TRUE(QFileInfo::exists(LogFolder() + QStringLiteral("/First.log")));
    {
        CLogFile gone("Gone.log");
        EXPECT_TRUE(gone.IsOpen()) << "a log made after start-up opens itself";
    }
    // The destructor has to take a log out of the table, or this loop would follow a dangling
    // pointer. The name is checked for null because the table also holds logs made without one.
    for (CLogFile* log : CLogFile::Registered())
        EXPECT_NE(QString::fromUtf8(log->GetName() ? log->GetName() : ""), QStringLiteral("Gone.log"));
}

TEST_F(LogFileTest, LongFileKeepsItsLastEightMebibytes)
{
    QDir().mkpath(LogFolder());
    const QString big = LogFolder() + QStringLiteral("/Big.log");
    const QString limit = LogFolder() + QStringLiteral("/Limit.log");
    // 16 MiB plus one byte, the smallest size that is trimmed; the second file gets exactly 16 MiB
    // and must stay whole.
    const QByteArray bytes = pattern(16777217);
    writeAll(big, bytes);
    writeAll(limit, bytes.left(16777216));

    CLogFile log;
    ASSERT_TRUE(log.Open(QStringLiteral("Big.log")));
    log.SetEnabled(true);
    log.Printf("end");
    // Opening drops the front and keeps the last 8 MiB, and the new text is appended after them.
    EXPECT_EQ(readAll(big), bytes.right(8388608) + "end");

    ASSERT_TRUE(log.Open(QStringLiteral("Limit.log")));
    EXPECT_EQ(QFileInfo(limit).size(), 16777216);
    // The limit is applied on opening only: this write takes the file to 16 MiB + 1 and nothing is
    // cut.
    log.Printf("+");
    EXPECT_EQ(QFileInfo(limit).size(), 16777217);
    // The first log lost its file when it was pointed elsewhere.
    EXPECT_EQ(QFileInfo(big).size(), 8388608 + 3);
}

TEST_F(LogFileTest, BytesWrittenAndEchoed)
{
    struct Case
    {
        const char* format;
        const char* argument;
        QByteArray stored;
        const char* echoed;
    };
    // In the file each "\n" gets a "\r" before it even where one stands already, so "x\r\n" is
    // stored as "x\r\r\n". The echo is left as formatted. Percent signs that arrive through an
    // argument are not formatted again.
    const Case cases[] = {
        {"a\nb", "", "a\r\nb", "a\nb"},
        {"x\r\n", "", "x\r\r\n", "x\r\n"},
        {"%s", "100% \"raw\" %d\n", "100% \"raw\" %d\r\n", "100% \"raw\" %d\n"},
        {"\n\n", "", "\r\n\r\n", "\n\n"},
        {"%s", "Запись\n", "Запись\r\n", "Запись\n"},
    };
    for (const Case& c : cases) {
        CLogFile log;
        ASSERT_TRUE(log.Open(QStringLiteral("Bytes.log")));
        // All cases share one file. The first open only yields the path; the text of the case
        // before is then removed, and the second open starts on the empty file.
        QFile::resize(log.GetFilePath(), 0);
        ASSERT_TRUE(log.Open(QStringLiteral("Bytes.log")));
        log.SetEnabled(true);
        ::testing::internal::CaptureStdout();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
        // Formats without "%s" get the empty argument too, which printf-style formatting ignores.
        log.Printf(c.format, c.argument);
#pragma GCC diagnostic pop
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.echoed);
        EXPECT_EQ(readAll(log.GetFilePath()), c.stored) << c.echoed;
    }
}

TEST_F(LogFileTest, DisabledEchoesOnlyAndUnopenedDoesNothing)
{
    CLogFile log;
    ASSERT_TRUE(log.Open(QStringLiteral("Quiet.log")));
    ::testing::internal::CaptureStdout();
    // A new log starts disabled. The flag governs the file only, so this line is echoed but not
    // stored.
    log.Printf("disabled %d\n", 1);
    log.SetEnabled(true);
    log.Printf("enabled %d\n", 2);
    log.SetEnabled(false);
    log.Printf("disabled %d\n", 3);
    CLogFile unopened;
    unopened.SetEnabled(true);
    // Without an open file even the echo is left out, although the log is enabled.
    unopened.Printf("never %d\n", 4);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "disabled 1\nenabled 2\ndisabled 3\n");
    EXPECT_EQ(readAll(log.GetFilePath()), "enabled 2\r\n");
}

// Two modules of one log name both write, into one file.
TEST_F(LogFileTest, LogsOfOnePathShareTheFile)
{
    CLogFile socket("HttpServer.log");
    CLogFile web("HttpServer.log");
    CLogFile::OpenRegistered();
    ASSERT_TRUE(socket.IsOpen());
    ASSERT_TRUE(web.IsOpen());
    socket.SetEnabled(true);
    web.SetEnabled(true);
    socket.Printf("socket\n");
    web.Printf("web\n");
    // Closing one log must not close the file under the other, which goes on writing at the end.
    socket.Close();
    web.Printf("still\n");
    EXPECT_EQ(readAll(web.GetFilePath()), "socket\r\nweb\r\nstill\r\n");

    // Another process (here: another handle) cannot write while we hold it.
    CFile intruder;
    // This handle denies nothing to others, so the refusal comes from the sharing mode the logs
    // hold the file with.
    EXPECT_FALSE(intruder.Open(web.GetFilePath(), CFile::modeReadWrite | CFile::shareDenyNone));
}

TEST_F(LogFileTest, WriteErrorsAreSwallowed)
{
    CLogFile log;
    ASSERT_TRUE(log.Open(QStringLiteral("Full.log")));
    log.SetEnabled(true);
    // The hook returns the errno a call shall fail with, and 0 lets it run; here only writes fail.
    CFile::SetFaultHook([](CFile::Fault fault, const QString&) { return fault == CFile::Fault::Write ? ENOSPC : 0; });
    ::testing::internal::CaptureStdout();
    EXPECT_NO_THROW(log.Printf("lost\n"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "lost\n");
    CFile::SetFaultHook({});
    // A failed write neither closes nor disables the log, and the lost text is not written later.
    log.Printf("kept\n");
    EXPECT_EQ(readAll(log.GetFilePath()), "kept\r\n");
}

TEST_F(LogFileTest, LinesOfFourThreadsStayWhole)
{
    CLogFile log;
    ASSERT_TRUE(log.Open(QStringLiteral("Threads.log")));
    log.SetEnabled(true);
    constexpr int kLines = 2000;
    // A longer line gives torn or mixed writes more chance to show.
    const QByteArray padding(100, '.');
    ::testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                log.Printf("thread %d line %d %s\n", t, i, padding.constData());
        });
    for (std::thread& th : threads)
        th.join();
    ::testing::internal::GetCapturedStdout();

    const QList<QByteArray> lines = readAll(log.GetFilePath()).split('\n');
    // Each line ends in "\n", so splitting 8000 lines leaves one empty piece after the last: 8001.
    ASSERT_EQ(lines.size(), 4 * kLines + 1);
    EXPECT_TRUE(lines.back().isEmpty());
    std::vector<int> next(4, 0);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        int t = -1;
        int n = -1;
        ASSERT_EQ(std::sscanf(lines[i].constData(), "thread %d line %d", &t, &n), 2) << lines[i].constData();
        ASSERT_TRUE(t >= 0 && t < 4);
        // Lines of different threads may alternate in any way, so the expected number is kept for
        // each thread.
        EXPECT_EQ(n, next[size_t(t)]++); // each thread's lines in order
        // The split took the "\n" away, but the "\r" stored before it is still there.
        const std::string whole = "thread " + std::to_string(t) + " line " + std::to_string(n) + ' '
                                + padding.toStdString() + '\r';
        EXPECT_EQ(lines[i].toStdString(), whole);
    }
}

TEST_F(LogFileTest, EnableFlagsComeFromTheProfile)
{
    CLogFile on("On.log");
    CLogFile off("Off.log");
    CLogFile untouched("Untouched.log");
    CLogFile::OpenRegistered();
    off.SetEnabled(true);
    untouched.SetEnabled(true);
    // A flag is stored under the full path of the log, so the logs are opened before their flags
    // are written.
    WriteProfileInt(QStringLiteral("LogFilesList"), on.GetFilePath(), 1);
    WriteProfileInt(QStringLiteral("LogFilesList"), off.GetFilePath(), 0);
    // Stored flags replace the current ones in both directions; a log with no stored flag keeps
    // the state it has.
    CLogFile::LoadEnableFlags();
    EXPECT_TRUE(on.IsEnabled());
    EXPECT_FALSE(off.IsEnabled());
    EXPECT_TRUE(untouched.IsEnabled());

    // A log first used after start-up finds its stored flag too.
    WriteProfileInt(QStringLiteral("LogFilesList"), LogFolder() + QStringLiteral("/Late.log"), 1);
    // OpenRegistered has run, so the constructor opens this log itself and reads its flag as well.
    CLogFile late("Late.log");
    EXPECT_TRUE(late.IsOpen());
    EXPECT_TRUE(late.IsEnabled());
}
