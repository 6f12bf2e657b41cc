/*
 * Resolves code addresses to functions, source files and lines through libdw's dwfl calls and
 * formats them as log lines. The first walk sets up a session over the process's modules, which
 * later walks share. Each frame's address is turned into an entry, and the entry is then handed to
 * a virtual report operation. Whatever cannot be resolved leaves its field at the default, and the
 * frame's line falls back to a placeholder or a shorter form.
 */
#include "shell/CallStackWalker.h"

#include "core/log/CLogFile.h"
#include "shell/CrashLog.h"
#include "shell/FaultSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// A name that cannot be demangled, such as that of a C function, comes back unchanged.
QString demangled(const char* name)
{
    if (!name)
        return {};
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status != 0 || !text)
        return QString::fromUtf8(name);
    QString result = QString::fromUtf8(text);
    // The demangler allocates its result with malloc and leaves it to the caller, so it is
    // released with free once copied.
    std::free(text);
    return result;
}

// "ns::Class::f(int) const" without its parameters: "ns::Class::f".
QString withoutParameters(const QString& full)
{
    // Scanning from the end finds the parameter list's own opening parenthesis and skips nested
    // ones. For "f(void (*)(int))" the depth runs 1, 2, 1, 2, 1, 0 and leaves "f". Text without
    // parentheses is returned whole.
    int depth = 0;
    for (qsizetype i = full.size() - 1; i >= 0; --i) {
        const QChar c = full[i];
        if (c == u')')
            ++depth;
        else if (c == u'(' && --depth == 0)
            return full.left(i);
    }
    return full;
}

} // namespace

// Keeps the session together with the storage its callbacks point into. The object must stay at
// one address while the session lives, because libdw holds pointers to the callbacks and to
// debugPathPointer.
struct CallStackWalker::Symbols {
    QByteArray debugPath;
    char* debugPathPointer = nullptr;
    Dwfl_Callbacks callbacks{};
    Dwfl* dwfl = nullptr;

    ~Symbols()
    {
        if (dwfl)
            dwfl_end(dwfl);
    }
};

CallStackWalker::CallStackWalker(int options, const QString& symbolPath)
    : m_options(options), m_symbolPath(symbolPath)
{
}

CallStackWalker::~CallStackWalker() = default;

// Stores the session only once it is complete. After a failure m_symbols stays empty, and the next
// WalkStack tries again.
bool CallStackWalker::Init()
{
    QStringList path;
    if (!m_symbolPath.isEmpty())
        path << m_symbolPath;
    if (m_options & kBuildSearchPath) {
        path << QStringLiteral(".") << QDir::currentPath();
        if (QCoreApplication::instance())
            path << QCoreApplication::applicationDirPath();
        path << QStringLiteral("/usr/lib/debug");
    }
    // Tested before the first libdw call, so with the variable set the library is not even opened.
    if (qEnvironmentVariableIsSet(kNoSymbolsVariable)) {
        ReportError(QStringLiteral("Error while initializing libdw"), 0, 0);
        return false;
    }
    auto symbols = std::make_unique<Symbols>();
    symbols->debugPath = path.join(u':').toLocal8Bit();
    symbols->debugPathPointer = symbols->debugPath.data();
    symbols->callbacks.find_elf = dwfl_linux_proc_find_elf;
    symbols->callbacks.find_debuginfo = dwfl_standard_find_debuginfo;
    symbols->callbacks.debuginfo_path = &symbols->debugPathPointer;
    symbols->dwfl = dwfl_begin(&symbols->callbacks);
    // The order matters: a session is begun, the process's modules are reported to it, and ending
    // the report makes them available for lookup. On failure the local object ends any session
    // already begun.
    if (!symbols->dwfl || dwfl_linux_proc_report(symbols->dwfl, ::getpid()) != 0
        || dwfl_report_end(symbols->dwfl, nullptr, nullptr) != 0) {
        ReportError(QStringLiteral("Error while initializing libdw"), dwfl_errno(), 0);
        return false;
    }
    m_symbols = std::move(symbols);
    ReportSymbolInit(path.join(u':'), m_options, qEnvironmentVariable("USER"));

    struct Context {
        CallStackWalker* self;
    } context{this};
    // The callback has to be a plain function, so the lambda captures nothing and receives this
    // object through the context argument. Returning DWARF_CB_OK carries the iteration on to the
    // next module.
    dwfl_getmodules(
        m_symbols->dwfl,
        [](Dwfl_Module* module, void**, const char* name, Dwarf_Addr start, void* arg) -> int {
            auto* self = static_cast<Context*>(arg)->self;
            Dwarf_Addr end = 0;
            const char* mainFile = nullptr;
            const char* debugFile = nullptr;
            dwfl_module_info(module, nullptr, nullptr, &end, nullptr, nullptr, &mainFile, &debugFile);
            Dwarf_Addr bias = 0;
            const bool dwarf = dwfl_module_getdwarf(module, &bias) != nullptr;
            const QString image = QString::fromLocal8Bit(mainFile ? mainFile : name);
            self->ReportModuleLoad(image, QFileInfo(image).fileName(), std::uintptr_t(start), end - start, 1,
                                   dwarf ? QStringLiteral("DWARF") : QStringLiteral("-exported-"),
                                   QString::fromLocal8Bit(debugFile ? debugFile : ""), 0);
            return DWARF_CB_OK;
        },
        &context, 0);
    return true;
}

// Needs the session made by Init. Its error lines are written before the line of the frame they
// concern, since the entry is reported only after this returns.
CallStackWalker::CallstackEntry CallStackWalker::Describe(std::uintptr_t address, bool returnAddress)
{
    CallstackEntry entry;
    entry.offset = address;
    // A return address lies after its call: the call's line is one back.
    const Dwarf_Addr lookup = returnAddress && address > 0 ? address - 1 : address;
    // A call that ends a function shows why the lookup address matters: with the call at 0x1000
    // and five bytes long, the return address 0x1005 may already belong to the next function,
    // while 0x1004 is still inside the call.
    Dwfl_Module* module = dwfl_addrmodule(m_symbols->dwfl, lookup);
    if (!module) {
        ReportError(QStringLiteral("dwfl_addrmodule"), dwfl_errno(), address);
        // Without a libdw module the entry can still get a module name and base from FaultSignals,
        // but no function or line.
        if (const char* name = FaultSignals::ModuleOf(address, &entry.baseOfImage))
            entry.moduleName = QString::fromLocal8Bit(name);
        return entry;
    }
    const char* mainFile = nullptr;
    Dwarf_Addr start = 0;
    const char* name = dwfl_module_info(module, nullptr, &start, nullptr, nullptr, nullptr, &mainFile, nullptr);
    entry.baseOfImage = std::uintptr_t(start);
    entry.loadedImageName = QString::fromLocal8Bit(mainFile ? mainFile : (name ? name : ""));
    entry.moduleName = QFileInfo(entry.loadedImageName).fileName();
    GElf_Off offset = 0;
    GElf_Sym sym{};
    if (const char* symbol = dwfl_module_addrinfo(module, lookup, &offset, &sym, nullptr, nullptr, nullptr)) {
        entry.name = QString::fromUtf8(symbol);
        entry.undFullName = demangled(symbol);
        entry.undName = withoutParameters(entry.undFullName);
        // Counted from the lookup address, so for a return address it is one less than the
        // distance of entry.offset from the symbol.
        entry.offsetFromSymbol = std::uintptr_t(offset);
    } else {
        ReportError(QStringLiteral("dwfl_module_addrinfo"), dwfl_errno(), address);
    }
    // Missing line information is not reported as an error; ReportFrame then prints the address
    // and module instead.
    if (Dwfl_Line* line = dwfl_module_getsrc(module, lookup)) {
        int lineNumber = 0;
        Dwarf_Addr lineAddress = 0;
        if (const char* file = dwfl_lineinfo(line, &lineAddress, &lineNumber, nullptr, nullptr, nullptr)) {
            entry.lineFileName = QString::fromLocal8Bit(file);
            entry.lineNumber = lineNumber;
            entry.offsetFromLine = int(lookup - lineAddress);
        }
    }
    // Here start only receives the bias the call must store somewhere. The module's base was
    // copied from it earlier, so this has to come after that copy.
    entry.symTypeString = dwfl_module_getdwarf(module, &start) ? QStringLiteral("DWARF") : QStringLiteral("-exported-");
    return entry;
}

bool CallStackWalker::WalkStack(const FaultRecord* fault)
{
    if (!m_initialized) {
        if (!Init())
            return false;
        m_initialized = true;
    }
    void* own[FaultRecord::kMaxFrames];
    void* const* frames = own;
    int count = 0;
    // A fault brings the frames captured in its record; a backtrace taken here would show the
    // stack of this call instead.
    if (fault) {
        frames = fault->frames;
        count = fault->frameCount;
    } else {
        count = ::backtrace(own, FaultRecord::kMaxFrames);
        // Not this function's own frame.
        frames = own + 1;
        // The skipped frame is taken off the count too, and an empty backtrace gives 0 rather than
        // -1.
        count = std::max(0, count - 1);
    }
    for (int i = 0; i < count; ++i) {
        const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
        // A null address ends the list early, but the closing lastEntry below is still reported.
        if (address == 0)
            break;
        // The faulting instruction is not a return address.
        const bool returnAddress = !(fault && i == 0);
        ReportFrame(i == 0 ? firstEntry : nextEntry, Describe(address, returnAddress));
    }
    // Tells an override that the walk is over; the base ReportFrame prints nothing for it. With no
    // frames at all, it is the one entry reported.
    ReportFrame(lastEntry, CallstackEntry());
    return true;
}

void CallStackWalker::ReportSymbolInit(const QString& searchPath, int symOptions, const QString& userName)
{
    WriteLine(QString::asprintf("SymInit: Symbol-SearchPath: '%s', symOptions: %d, UserName: '%s'\n",
                                qPrintable(searchPath), symOptions, qPrintable(userName)));
    // Parts that cannot be read stay 0: a release of "6.8-rc1" is printed as 6.8.0.
    utsname system{};
    int major = 0, minor = 0, build = 0;
    if (::uname(&system) == 0)
        std::sscanf(system.release, "%d.%d.%d", &major, &minor, &build);
    WriteLine(QString::asprintf("OS-Version: %d.%d.%d (%s)\n", major, minor, build, system.version));
}

void CallStackWalker::ReportModuleLoad(const QString& image, const QString& module, std::uintptr_t base,
                                       std::uint64_t size, int result, const QString& symType,
                                       const QString& pdbName, std::uint64_t fileVersion)
{
    QString text = QString::asprintf("%s:%s (%p), size: %d (result: %d), SymType: '%s', PDB: '%s'", qPrintable(image),
                                     qPrintable(module), reinterpret_cast<void*>(base), int(size), result,
                                     qPrintable(symType), qPrintable(pdbName));
    // The version packs four 16-bit fields, highest first: 0x0001000200030004 is printed as
    // 1.2.3.4. Zero means unknown and is left out, as for the modules Init reports.
    if (fileVersion != 0 && (m_options & kModuleVersions))
        text += QString::asprintf(", fileVersion: %d.%d.%d.%d", int(fileVersion >> 48), int(fileVersion >> 32 & 0xFFFF),
                                  int(fileVersion >> 16 & 0xFFFF), int(fileVersion & 0xFFFF));
    m_lastModuleText = text + u'\n';
}

void CallStackWalker::ReportFrame(EntryType type, const CallstackEntry& entry)
{
    if (type == lastEntry || entry.offset == 0)
        return;
    // The last name that is not empty wins: the full demangled name, then the one without
    // parameters, then the stored symbol, then the placeholder.
    QString function = entry.name.isEmpty() ? QString::fromLatin1(crashlog::kNoFunction) : entry.name;
    if (!entry.undName.isEmpty())
        function = entry.undName;
    if (!entry.undFullName.isEmpty())
        function = entry.undFullName;
    if (!entry.lineFileName.isEmpty()) {
        WriteLine(QString::asprintf(crashlog::kFrameWithFile, qPrintable(entry.lineFileName), entry.lineNumber,
                                    qPrintable(function)));
        return;
    }
    const QString module = entry.moduleName.isEmpty() ? QString::fromLatin1(crashlog::kNoModule) : entry.moduleName;
    WriteLine(QString::asprintf(crashlog::kFrameWithoutFile, reinterpret_cast<void*>(entry.offset), qPrintable(module),
                                crashlog::kNoFile, qPrintable(function)));
}

void CallStackWalker::ReportError(const QString& function, int lastError, std::uintptr_t address)
{
    WriteLine(QString::asprintf(crashlog::kError, qPrintable(function), lastError, reinterpret_cast<void*>(address)));
}

void CallStackWalker::WriteLine(const QString& text)
{
    // The text is passed as an argument, not as the format, so a percent sign in a path or symbol
    // is printed as it is.
    MainLog().Printf("%s", qPrintable(text));
}
