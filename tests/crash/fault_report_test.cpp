// Faults of event handlers on the user-interface thread, in this process:
// the handler is installed at start-up, the event that faulted is
// abandoned halfway, the fault is logged with its call stack and asked
// about once per address, and the event loop goes on.

#include "core/log/CLogFile.h"
#include "core/messages/CScriptedPrompts.h"
#include "platform/LazyLibrary.h"
#include "shell/CallStackWalker.h"
#include "shell/CrashLog.h"
#include "shell/FaultSignals.h"
#include "shell/SeTranslator.h"
#include "shell/ShellCommandIds.h"
#include "tests/shell_ui/FrameTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include <csignal>
#include <mutex>

using namespace frametest;

namespace {

QString ReadLog()
{
    QFile file(MainLog().GetFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Kept out of line so that every call faults at the same instruction; the test that expects a
// second question at one address depends on that.
[[gnu::noinline]] void WriteThroughNull()
{
    // The outer volatile makes the compiler load the pointer at run time, so it cannot see the
    // null and drop or replace the write; the inner one keeps the write itself.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

// The application with its fault handler, installed by start-up.
struct StartedApp {
    StartedApp()
    {
        // The present hooks are taken over and only the crash handler is replaced. This must come
        // before InitInstance, which installs the handler.
        CVmApp::Hooks hooks = app.GetHooks();
        hooks.installCrashHandler = &InstallSeTranslator;
        app.SetHooks(std::move(hooks));
        started = app.InitInstance({});
    }
    ~StartedApp()
    {
        app.QuitWithoutQuestions(SIGTERM);
        app.ExitInstance();
        // The handler stays in place until the application has shut down, and is then removed so
        // that later tests start without it.
        FaultSignals::Uninstall();
        // Addresses answered No would otherwise stay silent for the rest of the process, and a
        // later test that faults at the same command would wait in vain for its question.
        g_CrashAddresses.clear();
    }
    void Command(UINT id) { app.GetMainFrame()->GetRouter().OnCommand(id); }

    FrameApp app;
    bool started = false;
};

struct Outcome {
    bool started = false;  // the handler ran
    bool finished = false; // and came to its end
    bool wentOn = false;   // an event posted after it was handled
};

// Runs \a handler as an event of its own, then one more event.
Outcome RunAsEvent(const std::function<void()>& handler)
{
    // Both events are queued before the loop runs. A fault unwinds out of the first lambda, so
    // finished stays false, while wentOn becomes true only if the loop survives to deliver the
    // second.
    Outcome outcome;
    QTimer::singleShot(0, qApp, [&] {
        outcome.started = true;
        handler();
        outcome.finished = true;
    });
    QTimer::singleShot(0, qApp, [&] { outcome.wentOn = true; });
    Spin(10000, [&] { return outcome.wentOn; });
    return outcome;
}

// Gives the addresses as text in the order of the log, one per report, so tests can compare
// reports by position.
QStringList ExpAddresses(const QString& log)
{
    QStringList found;
    static const QRegularExpression address(QStringLiteral("ExpAddress: (0x[0-9A-F]+)"));
    for (auto it = address.globalMatch(log); it.hasNext();)
        found << it.next().captured(1);
    return found;
}

} // namespace

TEST(FaultReport, TheCommandTwiceIsLoggedTwiceAndAskedOnceAnotherAddressIsAskedAgain)
{
    // Declared before the application so that it is destroyed after it: prompts raised while the
    // application exits still reach the script.
    CScriptedPrompts prompts(vmtest::FailTest);
    // One answer for two faults: a second question at the same address would be unexpected and
    // fail the test.
    prompts.ExpectMessageBox(QStringLiteral("Unhandled exception in program"), IDNO);
    StartedApp s;
    ASSERT_TRUE(s.started);
    ASSERT_TRUE(FaultSignals::IsInstalled());

    for (int i = 0; i < 2; ++i) {
        const Outcome outcome = RunAsEvent([&] { s.Command(ID_ABNORMAL_TERMINATE); });
        EXPECT_TRUE(outcome.started);
        EXPECT_FALSE(outcome.finished) << "the handler was abandoned halfway";
        EXPECT_TRUE(outcome.wentOn) << "the event loop went on";
    }
    EXPECT_TRUE(prompts.AllAnswered());
    EXPECT_EQ(prompts.History().size(), 1u) << "asked once";
    QString log = ReadLog();
    EXPECT_EQ(log.count(QStringLiteral("*** Unhandled Exception!\r\n   DateTime: ")), 2);
    // Integer division by zero raises SIGFPE, signal 8.
    EXPECT_EQ(log.count(QStringLiteral("   ExpCode: 0x00000008\r\n")), 2) << log.toStdString();
    EXPECT_EQ(log.count(QString::fromLatin1(crashlog::kEndLine).replace(u'\n', QStringLiteral("\r\n"))), 2);
    // The frames name the function that divided, its file and line.
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("SeTranslator\\.cpp \\(\\d+\\): AbnormalTerminate\\(\\)"))))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("SymInit: Symbol-SearchPath: '")));
    EXPECT_TRUE(log.contains(QStringLiteral("OS-Version: ")));
    QStringList addresses = ExpAddresses(log);
    ASSERT_EQ(addresses.size(), 2);
    // The two reports must name the same address, since that is what makes the second fault a
    // known one.
    EXPECT_EQ(addresses[0], addresses[1]);

    prompts.ExpectMessageBox(QStringLiteral("Unhandled exception in program"), IDYES);
    const Outcome other = RunAsEvent(WriteThroughNull);
    EXPECT_FALSE(other.finished);
    EXPECT_TRUE(other.wentOn);
    EXPECT_TRUE(prompts.AllAnswered()) << "another address is asked about";
    log = ReadLog();
    EXPECT_TRUE(log.contains(QStringLiteral("   ExpCode: 0x0000000B\r\n   ExpFlags: 1\r\n"))) << "SEGV_MAPERR";
    addresses = ExpAddresses(log);
    ASSERT_EQ(addresses.size(), 3);
    EXPECT_NE(addresses[2], addresses[0]);

    // Yes: asked again at the same address.
    prompts.ExpectMessageBox(QStringLiteral("Unhandled exception in program"), IDYES);
    // The same instruction faults as in the call before. After No this would pass without a
    // question; after Yes the question must come again.
    RunAsEvent(WriteThroughNull);
    EXPECT_TRUE(prompts.AllAnswered());
}

TEST(FaultReport, LocksOfTheAbandonedHandlerAreReleased)
{
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(QStringLiteral("Unhandled exception in program"), IDNO);
    StartedApp s;
    ASSERT_TRUE(s.started);
    std::mutex mutex;
    const Outcome outcome = RunAsEvent([&] {
        const std::lock_guard lock(mutex);
        // In this frame, not in a call: the unwinding starts here.
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    });
    EXPECT_FALSE(outcome.finished);
    // Succeeds only if the unwinding ran the lock guard's destructor; a plain jump out of the
    // handler would have left the mutex held.
    ASSERT_TRUE(mutex.try_lock());
    // Released again because destroying a locked mutex is undefined.
    mutex.unlock();
}

TEST(FaultReport, WithoutSymbolsTheHeaderTheErrorLineAndTheEndLine)
{
    qputenv(CallStackWalker::kNoSymbolsVariable, "1");
    // A failed ASSERT returns from the test early; the guard clears the variable on that path too,
    // so later tests get their symbols back.
    const auto restore = qScopeGuard([] { qunsetenv(CallStackWalker::kNoSymbolsVariable); });
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(QStringLiteral("Unhandled exception in program"), IDNO);
    StartedApp s;
    ASSERT_TRUE(s.started);
    RunAsEvent([&] { s.Command(ID_ABNORMAL_TERMINATE); });
    EXPECT_TRUE(prompts.AllAnswered());
    const QString log = ReadLog();
    // The log may hold reports of earlier tests, so only the last one is taken.
    const qsizetype header = log.lastIndexOf(QStringLiteral("*** Unhandled Exception!"));
    ASSERT_GE(header, 0) << log.toStdString();
    const QStringList lines = log.mid(header).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 9) << log.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("   DateTime: ")));
    EXPECT_EQ(lines[2], QStringLiteral("   ExpCode: 0x00000008"));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("   ExpAddress: 0x")));
    EXPECT_EQ(lines[5], QStringLiteral("   Please report!"));
    EXPECT_EQ(lines[6], QString());
    EXPECT_TRUE(lines[7].startsWith(QStringLiteral("ERROR: Error while initializing libdw, GetLastError: 0")))
        << lines[7].toStdString();
    // The split removed the line ending, while the constant still has its newline, so it is put
    // back for the comparison.
    EXPECT_EQ(lines[8] + u'\n', QString::fromLatin1(crashlog::kEndLine));
}

// The report written as the program ends comes from a formatter that a
// signal handler may call: it must say what printf says.
TEST(FaultReport, TheSignalSafeFormatterWritesWhatPrintfWrites)
{
    using crashlog::Arg;
    char out[600];
    // The arguments stand in the order of the header's placeholders: date, code, flags, address.
    // The negative flags value covers the sign.
    const Arg header[] = {Arg::Str("13.12.2026 01:02:03"), Arg::Num(11), Arg::Num(-6), Arg::Hex(0x55d0c0ffee12ULL)};
    crashlog::SafeFormat(out, sizeof out, crashlog::kHeader, header, 4);
    EXPECT_EQ(QString::fromLatin1(out),
              QString::asprintf(crashlog::kHeader, "13.12.2026 01:02:03", 11u, -6, 0x55d0c0ffee12ULL));
    // Only two of the four arguments are passed. The 0x belongs to the format itself, so it
    // remains while the address after it is empty.
    crashlog::SafeFormat(out, sizeof out, crashlog::kHeader, header, 2);
    EXPECT_TRUE(QString::fromLatin1(out).contains(QStringLiteral("ExpAddress: 0x\n"))) << "missing arguments: nothing";
    int local = 0;
    const Arg frame[] = {Arg::Ptr(&local), Arg::Str("velmora"), Arg::Str(crashlog::kNoFile), Arg::Str(crashlog::kNoFunction)};
    crashlog::SafeFormat(out, sizeof out, crashlog::kFrameWithoutFile, frame, 4);
    EXPECT_EQ(QString::fromLatin1(out),
              QString::asprintf("0x%llx (velmora): (filename not available): (function-name not available)\n",
                                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&local))));
    // Cut to the room there is, and ended.
    EXPECT_EQ(crashlog::SafeFormat(out, 8, crashlog::kEndLine, nullptr, 0), 7u);
    // Room for 8 leaves 7 characters and the terminating zero. QByteArray reads up to that zero,
    // so this checks the ending as well as the cut.
    EXPECT_EQ(QByteArray(out), QByteArray("-------"));

    // The offset is in seconds and is added to the UTC time. One millisecond separates the two
    // February rows: the first drops its 999 ms, the second crosses into 29 February, as 2000 is a
    // leap year, and moves on 3 hours. The last row is before 1970 and must round down: -1 s is
    // 23:59:59 of the day before, not a negative time on 1 January.
    const struct {
        qint64 unixMs;
        long offset;
        const char* text;
    } times[] = {
        {0, 0, "01.01.1970 00:00:00"},
        {951782399999, 0, "28.02.2000 23:59:59"},
        {951782400000, 3 * 3600, "29.02.2000 03:00:00"},
        {1798761599000, -3600, "31.12.2026 22:59:59"},
        {-1000, 0, "31.12.1969 23:59:59"},
    };
    for (const auto& t : times) {
        // The text takes 19 characters and a terminating zero, so 24 is enough.
        char text[24];
        crashlog::SafeFormatTime(text, t.unixMs, t.offset);
        EXPECT_STREQ(text, t.text) << t.unixMs;
    }
}

TEST(FaultReport, ALibraryOpenedAfterTheHandlerIsNamedInTheFatalReport)
{
    const StartedApp started;
    ASSERT_TRUE(started.started);
    ASSERT_TRUE(FaultSignals::IsInstalled());
    // libsndfile opens at the first call; the table made at Install cannot
    // have known it unless another test opened it before.
    LazyLibrary sndfile("libsndfile.so.1");
    // Looking up a symbol loads the library, and the function's address then serves as an address
    // inside that module.
    void* version = sndfile.Symbol("sf_version_string");
    ASSERT_NE(version, nullptr);
    const char* module = FaultSignals::ModuleOf(reinterpret_cast<std::uintptr_t>(version));
    ASSERT_NE(module, nullptr);
    // The name is expected without its folder.
    EXPECT_EQ(QString::fromLatin1(module), QStringLiteral("libsndfile.so.1"));
}
