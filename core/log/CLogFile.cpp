/*
 * Writes formatted lines of many logs to files, one file being shared by the logs of its path.
 * Logs enter a global table when constructed; start-up opens the named ones and then loads the
 * enable flags, in that order because a flag is looked up by file path. Printf takes its own
 * reference to the shared file, formats the text, writes it under the file's lock and echoes it.
 * Separate mutexes guard the log table, the map of open files, each log's state and each file; the
 * log table's is released before a log is opened or closed.
 */
#include "core/log/CLogFile.h"

#include "core/AppPaths.h"
#include "core/FileUtils.h"
#include "core/settings/Profile.h"
#include "platform/CFile.h"

#include <QDir>
#include <QFileInfo>

#include <cstdarg>
#include <cstdio>
#include <map>

namespace {

constexpr ULONGLONG kTrimAbove = 0x1000000; // 16 MiB
// The gap between the limits keeps trims rare: a file cut to 8 MiB can take 8 MiB more before a
// later opening cuts it again.
constexpr ULONGLONG kKeepTail = 0x800000;   // 8 MiB

// Never destroyed, so static logs of other modules may use both up to the
// very end of the process.
struct LogTable
{
    std::mutex mutex;
    std::vector<CLogFile*> logs;
    // Set once start-up opened the logs and read their flags: a log made
    // later (a function's static) then catches up on its own.
    bool opened = false;
    bool flagsLoaded = false;
};

LogTable& table()
{
    static auto* t = new LogTable;
    return *t;
}

} // namespace

// One open log file, shared by every log of its path.
class LogSink
{
public:
    std::mutex mutex; // one Printf at a time
    CFile file;

    static std::shared_ptr<LogSink> Get(const QString& path);

private:
    bool Open(const QString& path);
};

namespace {

struct SinkTable
{
    std::mutex mutex;
    std::map<QString, std::weak_ptr<LogSink>> sinks;
};

SinkTable& sinkTable()
{
    static auto* t = new SinkTable;
    return *t;
}

} // namespace

// Open denies other writers, so logs of one path must share a sink. The lock is held across the
// opening, so two threads asking for the same path get the same one. The map holds weak
// references: the file closes when its last user lets go.
std::shared_ptr<LogSink> LogSink::Get(const QString& path)
{
    const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    SinkTable& t = sinkTable();
    std::lock_guard lock(t.mutex);
    if (auto sink = t.sinks[key].lock())
        return sink;
    auto sink = std::make_shared<LogSink>();
    if (!sink->Open(path)) {
        // The lookup above has already made an empty entry for the key.
        t.sinks.erase(key);
        return {};
    }
    t.sinks[key] = sink;
    return sink;
}

bool LogSink::Open(const QString& path)
{
    if (!file.Open(path, CFile::modeReadWrite | CFile::shareDenyWrite | CFile::modeCreate | CFile::modeNoTruncate))
        return false;
    try {
        KeepFileTail(file, kTrimAbove, kKeepTail);
        file.SeekToEnd();
    } catch (const CException&) {
        file.Abort();
        return false;
    }
    return true;
}

CLogFile::CLogFile(const char* name) : m_name(name)
{
    LogTable& t = table();
    std::unique_lock lock(t.mutex);
    if (t.logs.size() >= size_t(kMaxLogs)) {
        std::fprintf(stderr, "Log %s not registered: the table of %d logs is full\n", name ? name : "(main)",
                     kMaxLogs);
        return;
    }
    // Registering and reading the flags under one lock leaves no gap: a log made before
    // OpenRegistered sets its flag is in that call's list, and a later one opens itself.
    t.logs.push_back(this);
    if (!t.opened || !name)
        return;
    const bool loadFlag = t.flagsLoaded;
    lock.unlock();
    Open(QString::fromUtf8(name));
    if (loadFlag)
        LoadEnableFlag();
}

CLogFile::~CLogFile()
{
    {
        LogTable& t = table();
        std::lock_guard lock(t.mutex);
        std::erase(t.logs, this);
    }
    Close();
}

bool CLogFile::Open(const QString& name)
{
    Close();
    QString path;
    if (LastSeparator(name) >= 0) {
        path = name;
    } else {
        const QString folder = AppPaths::LogFolder();
        QString title;
        if (name.isEmpty())
            title = AppPaths::ProgramTitle();
        else
            SplitPath(name, nullptr, &title, nullptr);
        if (!folder.isEmpty() && !title.isEmpty() && CFile::MakeFolders(folder))
            path = folder + u'/' + title + QStringLiteral(".log");
    }
    std::lock_guard lock(m_mutex);
    if (path.isEmpty())
        return false;
    // Kept even when the file cannot be opened, so the enable flag can still be found by path.
    m_path = path;
    m_sink = LogSink::Get(path);
    return m_sink != nullptr;
}

void CLogFile::Close()
{
    // Declared before the lock and so destroyed after it: if this was the last reference, the file
    // closes with m_mutex already free.
    std::shared_ptr<LogSink> sink;
    std::lock_guard lock(m_mutex);
    sink.swap(m_sink);
}

bool CLogFile::IsOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_sink != nullptr;
}

QString CLogFile::GetFilePath() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

void CLogFile::Printf(const char* format, ...)
{
    // A reference of its own keeps the file open through this call even if another thread closes
    // the log meanwhile.
    std::shared_ptr<LogSink> sink;
    {
        std::lock_guard lock(m_mutex);
        sink = m_sink;
    }
    if (!sink)
        return;

    va_list args;
    va_start(args, format);
    // The first vsnprintf only measures but uses up its argument list, so the real pass needs a
    // copy. A formatting error gives a negative length and leaves the text empty.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(size_t(std::max(length, 0)), '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);

    if (IsEnabled()) {
        std::string stored;
        stored.reserve(text.size() + 16);
        for (char c : text) {
            if (c == '\n')
                stored += '\r';
            stored += c;
        }
        std::lock_guard lock(sink->mutex);
        try {
            sink->file.Write(stored.data(), qint64(stored.size()));
        } catch (const CException&) {
            // A full disk must not stop the recorder or a driver thread.
        }
    }
    if (m_echo.load(std::memory_order_relaxed) != 0)
        std::fwrite(text.data(), 1, text.size(), stdout);
}

void CLogFile::OpenRegistered()
{
    {
        LogTable& t = table();
        std::lock_guard lock(t.mutex);
        t.opened = true;
    }
    for (CLogFile* log : Registered())
        if (log->m_name)
            log->Open(QString::fromUtf8(log->m_name));
}

void CLogFile::CloseRegistered()
{
    {
        // Cleared before the logs are closed, so that a log made from here on does not open
        // itself.
        LogTable& t = table();
        std::lock_guard lock(t.mutex);
        t.opened = false;
        t.flagsLoaded = false;
    }
    for (CLogFile* log : Registered())
        log->Close();
}

void CLogFile::LoadEnableFlags()
{
    {
        LogTable& t = table();
        std::lock_guard lock(t.mutex);
        t.flagsLoaded = true;
    }
    for (CLogFile* log : Registered())
        log->LoadEnableFlag();
}

void CLogFile::LoadEnableFlag()
{
    const QString path = GetFilePath();
    if (!path.isEmpty())
        SetEnabled(GetProfileInt(QLatin1String(kFlagsSection), path, IsEnabled() ? 1 : 0) != 0);
}

std::vector<CLogFile*> CLogFile::Registered()
{
    LogTable& t = table();
    std::lock_guard lock(t.mutex);
    return t.logs;
}

CLogFile& MainLog()
{
    // Never destroyed, so the last lines of the exit still reach it.
    static auto* log = new CLogFile;
    return *log;
}
