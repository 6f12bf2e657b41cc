// Children that record from the demo amplifier through the real recorder
// and fault with real signals: a fault of the user-interface thread's
// command leaves the recording running; a fault on a worker thread, one
// sent from outside and one that repeats end the child by that signal with
// the report in its main log, and the next start rebuilds the record with
// every frame written before the fault.

#include "core/messages/CScriptedPrompts.h"
#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "shell/CrashLog.h"
#include "shell/ui/CVmApp.h"
#include "shell/ui/CVmDocTemplate.h"
#include "storage/CVmDoc.h"
#include "tests/shell_ui/FrameTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <csignal>

using namespace frametest;

namespace {

// An unreadable or not yet created file reads as empty text, so the start-up wait on the program's
// log can poll this before the log exists and simply finds no match.
QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A child run: what it printed, read line by line.
struct Child {
    QProcess process;
    QString output;
    long long written = 0;  // the last "written N"
    // Stays -1 until the line arrives, which keeps "no fault reported" apart from a fault reported
    // at 0 frames.
    long long atFault = -1; // "fault N"

    void Start(const QString& mode, const QString& cache, const QString& save = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child writes its own DriverNumber and RecCachePath at start, so it gets a registry
        // path apart from the test's. XDG_DATA_HOME is inherited unchanged, and that is how
        // ChildLog finds the child's log.
        env.insert(QStringLiteral("VELMORA_REGISTRY"), vmtest::MakeTempFolder() + QStringLiteral("/registry.reg"));
        // The sanitizers' own fault handling would take the child's faults.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   QStringLiteral("handle_segv=0:handle_sigfpe=0:handle_sigbus=0:handle_sigill=0:detect_leaks=0"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(CRASH_CHILD_PATH), {mode, cache, save});
    }
    // Reads what came; false once the child ended.
    bool Read(int ms)
    {
        // The result is ignored because complete lines may already be buffered even when nothing
        // new arrives within ms. A line still missing its newline stays in the buffer for the next
        // call.
        process.waitForReadyRead(ms);
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            output += line + u'\n';
            // The largest count is kept, because the child prints "written 0" whenever its view is
            // not recording, as after the stop in ui mode.
            if (line.startsWith(QStringLiteral("written ")))
                written = std::max(written, line.mid(8).toLongLong());
            else if (line.startsWith(QStringLiteral("fault ")))
                atFault = line.mid(6).toLongLong();
        }
        return process.state() != QProcess::NotRunning;
    }
    // Gives the child up to 60 s to end, reading all the while. The last Read(0) picks up lines
    // that arrived between the final pass and the end of the process, so the counts are complete
    // before a test compares them.
    void WaitForEnd()
    {
        const QDeadlineTimer deadline(60000);
        while (Read(100) && !deadline.hasExpired()) {
        }
        process.waitForFinished(5000);
        Read(0);
    }
};

QString ChildLog()
{
    return ReadText(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/crash_child/Log/vm.log"));
}

// The crashlog constants end their lines with a bare newline while the log file holds CR LF, so a
// constant has to pass through here before it is searched for in a log.
QString LogLines(const char* text)
{
    return QString::fromLatin1(text).replace(u'\n', QStringLiteral("\r\n"));
}

// Several windows may show the same document, so each document is listed once; windows without a
// view are skipped.
QList<CVmDoc*> Documents(const CVmApp& app)
{
    QList<CVmDoc*> docs;
    for (QMdiSubWindow* window : app.GetMdiArea()->subWindowList())
        if (CVmView* view = ViewOf(window))
            if (!docs.contains(view->GetDocument()))
                docs << view->GetDocument();
    return docs;
}

} // namespace

TEST(FatalFault, AFaultOfTheInterfaceThreadLeavesTheRecordingRunning)
{
    const QString cache = vmtest::MakeTempFolder(QStringLiteral("cache"));
    const QString save = vmtest::MakeTempFolder() + QStringLiteral("/after-fault.tarvik_eeg");
    Child child;
    child.Start(QStringLiteral("ui"), cache, save);
    child.WaitForEnd();
    ASSERT_EQ(child.process.exitStatus(), QProcess::NormalExit) << child.output.toStdString();
    // The child exits with 0 only if the record was saved and its scripted question was asked and
    // answered; 1 means no start or no save, 3 an unanswered question.
    ASSERT_EQ(child.process.exitCode(), 0) << child.output.toStdString();
    // The child prints this only if the faulting command returned to its caller, that is, if the
    // event was not abandoned.
    EXPECT_FALSE(child.output.contains(QStringLiteral("not abandoned")));
    ASSERT_GT(child.atFault, 0) << child.output.toStdString();
    const QStringList lines = child.output.split(u'\n');
    long long stopped = -1, saved = -1;
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("stopped ")))
            stopped = line.mid(8).toLongLong();
        if (line.startsWith(QStringLiteral("saved ")))
            saved = line.mid(6).toLongLong();
    }
    // A second and a half of recording after the fault, of the demo's
    // hundreds of frames a second.
    EXPECT_GT(stopped, child.atFault + 100) << child.output.toStdString();
    // The child counts "stopped" just before it gives the stop command, so frames may still be
    // added and the saved chunk may be longer, but not shorter.
    EXPECT_GE(saved, stopped);
    EXPECT_GT(QFileInfo(save).size(), 0);
    const QString log = ChildLog();
    EXPECT_EQ(log.count(QStringLiteral("*** Unhandled Exception!")), 1) << log.toStdString();
    // A fatal end and a normal end leave different last lines. This child must have the normal one
    // only; the signalled children below are checked the other way round.
    EXPECT_FALSE(log.contains(QStringLiteral("Program ends by signal")));
    EXPECT_TRUE(log.contains(QStringLiteral(" ---- Program end ------")));
}

TEST(FatalFault, ChildrenEndByTheirSignalAndTheNextStartRebuildsTheirRecords)
{
    // The worker writes through null, hence SIGSEGV, and the loop command divides by zero, hence
    // SIGFPE. The reason is the text expected after the signal number in the log's last line.
    const struct {
        const char* mode;
        int signal;
        const char* reason;
    } cases[] = {
        {"worker", SIGSEGV, "a fault on a worker thread"},
        {"sent", SIGSEGV, "sent from outside"},
        {"loop", SIGFPE, "the same fault again and again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const QString cache = vmtest::MakeTempFolder(QStringLiteral("cache"));
        const QString logPath = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/crash_child/Log/vm.log");
        // All children share this log path. Without the removal, the "Program end" line of the
        // child that ended normally in the test above would fail the check for its absence below.
        QFile::remove(logPath);
        Child child;
        child.Start(QString::fromLatin1(c.mode), cache);
        if (QLatin1String(c.mode) == QLatin1String("sent")) {
            const QDeadlineTimer deadline(30000);
            // This child never faults by itself. Waiting for 200 reported frames makes sure there
            // is a record worth rebuilding when the signal comes.
            while (child.Read(100) && child.written < 200 && !deadline.hasExpired()) {
            }
            ASSERT_GE(child.written, 200) << child.output.toStdString();
            ::kill(pid_t(child.process.processId()), SIGSEGV);
        }
        child.WaitForEnd();
        EXPECT_EQ(child.process.exitStatus(), QProcess::CrashExit) << child.output.toStdString();
        // On Unix, QProcess gives the signal number as the exit code of a process killed by a
        // signal, so the handler has to let the original signal end the child.
        EXPECT_EQ(child.process.exitCode(), c.signal);
        ASSERT_GT(child.written, 0) << child.output.toStdString();

        const QString log = ReadText(logPath);
        // The last report is the one written as the child ended.
        const qsizetype header = log.lastIndexOf(QStringLiteral("*** Unhandled Exception!\r\n   DateTime: "));
        ASSERT_GE(header, 0) << log.toStdString();
        // The code is the signal number in eight upper-case hex digits: SIGFPE, 8, gives
        // 0x00000008 and SIGSEGV, 11, gives 0x0000000B.
        EXPECT_TRUE(log.mid(header).contains(
            QStringLiteral("   ExpCode: 0x%1\r\n").arg(QString::number(c.signal, 16).toUpper().rightJustified(8, u'0'))));
        // Searching from the header on skips the end lines of earlier reports, which the loop
        // child leaves in the same log.
        const qsizetype end = log.indexOf(LogLines(crashlog::kEndLine), header);
        ASSERT_GT(end, header);
        EXPECT_TRUE(log.mid(header, end - header).contains(QStringLiteral(" (crash_child): (filename not available): ")))
            << "at least one frame line";
        EXPECT_TRUE(log.contains(QStringLiteral("Program ends by signal %1: %2\r\n").arg(c.signal).arg(QLatin1String(c.reason))))
            << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Program end ------")));

        // The next start.
        WriteProfileString(QStringLiteral("Main"), QStringLiteral("RecCachePath"), cache);
        WriteProfileInt(QStringLiteral("Main"), QStringLiteral("DoReopenDocs"), 0);
        // No question is scripted here, so a prompt during the rebuild fails the test.
        CScriptedPrompts prompts(vmtest::FailTest);
        FrameApp app;
        ASSERT_TRUE(app.InitInstance({}));
        // Remains -1, and so fails the comparison below, if no document with exactly one chunk is
        // found.
        long long rebuilt = -1;
        for (const CVmDoc* doc : Documents(app))
            if (doc->m_Chunks.GetSize() == 1)
                rebuilt = doc->m_Chunks[0]->m_nLength;
        // At least, not exactly: the child reports only every 50 ms and goes on recording between
        // its last report and its end.
        EXPECT_GE(rebuilt, child.written) << "every frame written before the fault";
        app.QuitWithoutQuestions(SIGTERM);
        app.ExitInstance();
    }
}

// The program itself installs the handler at start-up.
TEST(FatalFault, TheProgramSentSigsegvReportsAndEndsByIt)
{
    const QString logPath = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/velmora/Log/vm.log");
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VELMORA_PATH), QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));
    const QDeadlineTimer deadline(30000);
    // The log line shows that start-up got far enough; waitForFinished(50) is the pause between
    // polls and also lets QProcess notice an early end.
    while (!ReadText(logPath).contains(QStringLiteral(" Program started ")) && !deadline.hasExpired())
        program.waitForFinished(50);
    // This has to hold before the kill: QProcess gives process id 0 for a program that has ended,
    // and kill with 0 would signal the test's own process group.
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAll().toStdString();
    ::kill(pid_t(program.processId()), SIGSEGV);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(program.exitCode(), SIGSEGV);
    const QString log = ReadText(logPath);
    EXPECT_TRUE(log.contains(QStringLiteral("*** Unhandled Exception!\r\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(" (velmora): (filename not available): ")));
    // Joined into one string, this also checks the order: the closing signal line must follow the
    // report's end line directly.
    EXPECT_TRUE(log.contains(LogLines(crashlog::kEndLine) + QStringLiteral("Program ends by signal 11: sent from outside\r\n")));
    EXPECT_FALSE(log.contains(QStringLiteral("Program end ------")));
}
