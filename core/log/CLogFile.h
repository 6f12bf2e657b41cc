#pragma once
// Module logs. Every module that reports internal events owns one static
// CLogFile named after it ("Recorder.log"). Printf writes to the module's
// file in <application-data folder>/Log when the log is enabled, and always
// echoes to standard output.
//
// Construction only registers a log; start-up opens the registered logs
// with OpenRegistered() once the application paths are set, so merely
// loading the program (a test, a tool) creates no files. Logs of the same
// path share one open file, and each Printf reaches the file in one write
// under that file's lock, so lines of several threads never mix.

#include "core/text/TextFormat.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class LogSink;

class CLogFile
{
public:
    // The most logs that register; further ones work but are not listed.
    static constexpr int kMaxLogs = 1024;
    // The profile section of the enable flags, one value per log path.
    static constexpr const char* kFlagsSection = "LogFilesList";

    // name: the module's file name ("Wave.log"), or null for a log that is
    // opened by hand (the main log).
    explicit CLogFile(const char* name = nullptr);
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // A bare name becomes "<Log folder>/<name without extension>.log", an
    // empty one "<Log folder>/<program title>.log", the folders made as
    // needed; a name with a folder is used as it is. Opens without
    // truncating (a file over 16 MiB keeps its last 8 MiB), positions at
    // the end, and closes the file held before. False on failure; the log
    // is then closed.
    bool Open(const QString& name = {});
    void Close();
    bool IsOpen() const;

    // Formats printf-style; when enabled, writes the text with every "\n"
    // stored as "\r\n"; echoes the text to standard output whether enabled
    // or not. Does nothing on a log that is not open. Write errors are
    // swallowed: logging never fails its caller.
    void Printf(const char* format, ...) VM_PRINTF_FORMAT(2, 3);

    bool IsEnabled() const { return m_enabled.load(std::memory_order_relaxed) != 0; }
    void SetEnabled(bool enabled) { m_enabled.store(enabled ? 1 : 0, std::memory_order_relaxed); }
    // Off for a log whose lines would flood standard output (a letter per
    // video sample).
    void SetEcho(bool echo) { m_echo.store(echo ? 1 : 0, std::memory_order_relaxed); }
    // The path the log was opened with; empty before.
    QString GetFilePath() const;
    // The name given at construction.
    const char* GetName() const { return m_name; }

    // Opens every registered log that has a name; a named log made later
    // opens itself.
    static void OpenRegistered();
    // Closes every registered log, the main log too; logs made later stay
    // closed until the next OpenRegistered, and read their flags only after
    // the next LoadEnableFlags.
    static void CloseRegistered();
    // Each registered log's flag from kFlagsSection, its current flag as the
    // default; a log made later reads its own.
    static void LoadEnableFlags();
    // The registered logs in the order they registered.
    static std::vector<CLogFile*> Registered();

private:
    void LoadEnableFlag();

    const char* m_name;
    std::atomic<int> m_enabled{0};
    std::atomic<int> m_echo{1};
    mutable std::mutex m_mutex; // guards the two below
    QString m_path;
    std::shared_ptr<LogSink> m_sink;
};

// The program's main log. Start-up opens it as "vm.log" and enables it;
// until then its lines go nowhere.
CLogFile& MainLog();
