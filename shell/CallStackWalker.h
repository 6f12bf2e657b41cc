#pragma once
// The call stack of a fault, or of the calling thread, written line by line
// to the main log: names, source files and lines from the modules' symbols
// and debugging information (libdw), where they are found. Each report goes
// through a virtual operation, so a caller may send the lines elsewhere.

#include "shell/FaultException.h"

#include <QString>

#include <cstdint>
#include <memory>

class CallStackWalker
{
public:
    // Option bits.
    static constexpr int kBuildSearchPath = 0x10; // the default search path besides the caller's
    static constexpr int kModuleVersions = 0x08;  // modules' versions where known
    static constexpr int kAllOptions = 63;
    // The switch that leaves symbols out: set, the walker reports the
    // symboliser unavailable.
    static constexpr const char* kNoSymbolsVariable = "VELMORA_NO_SYMBOLS";

    enum EntryType { firstEntry = 0, nextEntry = 1, lastEntry = 2 };

    struct CallstackEntry {
        std::uintptr_t offset = 0; // the frame's address
        QString name;              // the symbol as stored
        QString undName;           // demangled, without parameters
        QString undFullName;       // demangled in full
        std::uintptr_t offsetFromSymbol = 0;
        int lineNumber = 0;
        int offsetFromLine = 0;
        QString lineFileName;
        QString moduleName;
        std::uintptr_t baseOfImage = 0;
        QString symTypeString;
        QString loadedImageName;
    };

    explicit CallStackWalker(int options = kAllOptions, const QString& symbolPath = {});
    virtual ~CallStackWalker();
    CallStackWalker(const CallStackWalker&) = delete;
    CallStackWalker& operator=(const CallStackWalker&) = delete;

    // Reports the frames of \a fault, or without one those of the calling
    // thread. False when the symboliser cannot be set up (reported as an
    // error line).
    bool WalkStack(const FaultRecord* fault = nullptr);

    // The text ReportModuleLoad formatted last (it writes none).
    const QString& LastModuleText() const { return m_lastModuleText; }

protected:
    virtual void ReportSymbolInit(const QString& searchPath, int symOptions, const QString& userName);
    virtual void ReportModuleLoad(const QString& image, const QString& module, std::uintptr_t base,
                                  std::uint64_t size, int result, const QString& symType, const QString& pdbName,
                                  std::uint64_t fileVersion);
    virtual void ReportFrame(EntryType type, const CallstackEntry& entry);
    virtual void ReportError(const QString& function, int lastError, std::uintptr_t address);
    // To the main log "vm".
    virtual void WriteLine(const QString& text);

private:
    bool Init();
    CallstackEntry Describe(std::uintptr_t address, bool returnAddress);

    struct Symbols;
    int m_options;
    QString m_symbolPath;
    bool m_initialized = false;
    std::unique_ptr<Symbols> m_symbols;
    QString m_lastModuleText;
};
