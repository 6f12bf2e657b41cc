#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cctype>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QString g_root;
QString g_startFolder;
std::atomic<int> g_counter{0};

void setVar(const char* name, const QString& value)
{
    ::setenv(name, value.toLocal8Bit().constData(), 1);
}

// HOME and the XDG folders below base.
void useFolders(const QString& base)
{
    const QStringList folders{QStringLiteral("home"), QStringLiteral("config"), QStringLiteral("data"),
                              QStringLiteral("cache"), QStringLiteral("runtime")};
    for (const QString& f : folders)
        QDir().mkpath(base + u'/' + f);
    QFile::setPermissions(base + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setVar("HOME", base + QStringLiteral("/home"));
    setVar("XDG_CONFIG_HOME", base + QStringLiteral("/config"));
    setVar("XDG_DATA_HOME", base + QStringLiteral("/data"));
    setVar("XDG_CACHE_HOME", base + QStringLiteral("/cache"));
    setVar("XDG_RUNTIME_DIR", base + QStringLiteral("/runtime"));
}

class FreshFoldersListener : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override
    {
        m_buildBefore = BuildFolderEntries();
        const QString base = g_root + QStringLiteral("/test-") + QString::number(++m_tests);
        useFolders(base);
        // The test runs in an empty folder, so that what it writes where it
        // runs (and what the programs it starts write there) is found.
        m_run = base + QStringLiteral("/run");
        QDir().mkpath(m_run);
        QDir::setCurrent(m_run);
    }

    // Called before the result is printed: a test that left anything where
    // it ran fails.
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        const QStringList left =
            QDir(m_run).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (!left.isEmpty())
            ADD_FAILURE() << "left in the folder it ran in, which a test never writes: "
                          << left.join(QStringLiteral(", ")).toStdString();
        // Nor the build folder, where a tool the test runs may write by
        // itself (an install's manifest); another test running at the same
        // time may have left it, which is a fault all the same.
        QStringList appeared;
        for (const QString& entry : BuildFolderEntries())
            if (!m_buildBefore.contains(entry))
                appeared << entry;
        if (!appeared.isEmpty())
            ADD_FAILURE() << "appeared in the build folder while it ran, which a test never writes: "
                          << appeared.join(QStringLiteral(", ")).toStdString();
    }

    static QStringList BuildFolderEntries()
    {
        return QDir(QStringLiteral(VM_TEST_BUILD_DIR))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    int m_tests = 0;
    QString m_run;
    QStringList m_buildBefore;
};

} // namespace

namespace vmtest {

void FailTest(const QString& message)
{
    ADD_FAILURE() << message.toStdString();
}

bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : m_name(name), m_old(qgetenv(name)), m_wasSet(qEnvironmentVariableIsSet(name))
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    if (m_wasSet)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

void IsolateEnvironment()
{
    QByteArray base = qgetenv("TMPDIR");
    if (base.isEmpty())
        base = "/tmp";
    QByteArray templ = base + "/velmora-test-XXXXXX";
    const char* made = ::mkdtemp(templ.data());
    if (!made)
        std::abort();
    g_root = QString::fromLocal8Bit(made);
    useFolders(g_root);
    // TMPDIR too: what the process and the programs it starts make in the
    // temporary folder goes with the rest, also when one of them is killed.
    QDir().mkpath(g_root + QStringLiteral("/tmp"));
    setVar("TMPDIR", g_root + QStringLiteral("/tmp"));
    // One settings file for the process: the store keeps its path.
    setVar("VELMORA_REGISTRY", g_root + QStringLiteral("/config/registry.reg"));
    setVar("QT_QPA_PLATFORM", QStringLiteral("offscreen"));
    // The programs that tests crash on purpose write no core file where they
    // run, whatever the developer's shell allows.
    rlimit core{};
    if (::getrlimit(RLIMIT_CORE, &core) == 0) {
        core.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &core);
    }
}

void GiveEachTestFreshFolders()
{
    g_startFolder = QDir::currentPath();
    // Appended after the printer, it hears of a test's end first.
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshFoldersListener);
}

void CleanUpEnvironment()
{
    if (!g_startFolder.isEmpty())
        QDir::setCurrent(g_startFolder);
    if (!g_root.isEmpty() && !qEnvironmentVariableIsSet("VM_KEEP_TEST_FILES"))
        QDir(g_root).removeRecursively();
}

bool PumpEventsUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

QString TestRoot()
{
    return g_root;
}

QString MakeTempFolder(const QString& name)
{
    const QString path = g_root + QStringLiteral("/work/") + name + u'-' + QString::number(g_counter++);
    QDir().mkpath(path);
    return path;
}

ScopedLocale::ScopedLocale(const char* name, const QLocale& qtLocale, int category)
    : m_oldC(std::setlocale(LC_ALL, nullptr))
{
    m_set = std::setlocale(category, name) != nullptr;
    if (m_set)
        QLocale::setDefault(qtLocale);
}

ScopedLocale::~ScopedLocale()
{
    // The LC_ALL query gives every category, so one call restores them all.
    std::setlocale(LC_ALL, m_oldC.c_str());
    QLocale::setDefault(m_oldQt);
}

QByteArray FromHex(const char* text)
{
    QByteArray compact;
    for (const char* p = text; *p; ++p)
        if (std::isxdigit(static_cast<unsigned char>(*p)))
            compact.append(*p);
    return QByteArray::fromHex(compact);
}

QString ToHex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

} // namespace vmtest
