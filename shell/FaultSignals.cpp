/*
 * Sorts each processor fault into one that can be survived and one that must end the process.
 * Install fills the tables, opens the log and only then sets onFault for the four signals. onFault
 * records the fault and asks whyFatal: without a reason it throws FaultException towards the
 * dispatch, else it writes a raw report and ends by the signal's default action. g_faultInFlight
 * spans the time from the throw to FaultCaught, so that onTerminate can tell an unwinding that
 * failed from an ordinary terminate. DispatchScope and ReportScope move the counters that whyFatal
 * reads.
 */
#include "shell/FaultSignals.h"

#include "shell/CrashLog.h"
#include "shell/FaultException.h"

#include "platform/LazyLibrary.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <iterator>
#include <mutex>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <ucontext.h>
#include <unistd.h>

namespace FaultSignals {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGFPE, SIGBUS, SIGILL};
constexpr int kMaxModules = 512;
constexpr int kMaxOwnRanges = 8;
constexpr int kRecentFaults = 32;

struct Module {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    char name[64] = {};
};

// Half open, as Module is: start belongs to it, end does not.
struct Range {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
};

// What the handler reads, all set up before the handlers go in.
std::atomic<bool> g_installed{false};
pid_t g_uiThread = 0;
int g_logFd = -1;
// Seconds east of UTC, taken once at Install, so that the handler can format a time without the
// time zone functions, which may lock or allocate.
long g_utcOffset = 0;
Module g_modules[kMaxModules];
// Entries below the count are complete; libraries opened later are added
// behind it (NoteLoadedModules).
std::atomic<int> g_moduleCount{0};
// Held by writers of the module table only; ModuleOf reads without it, since a handler that waited
// for a lock held by the thread it interrupted would never go on.
std::mutex g_noteModules;
Range g_ownCode[kMaxOwnRanges];
int g_ownCodeCount = 0;
struct sigaction g_previous[std::size(kSignals)];
std::terminate_handler g_previousTerminate = nullptr;
// The handler's own stack, for a fault that ran out of the thread's.
alignas(16) char g_altStack[256 * 1024];

// Touched by the user-interface thread only, in the handler or around it.
std::atomic<int> g_reporting{0};
std::atomic<bool> g_faultInFlight{false};
// A copy of the record being thrown, for onTerminate; it means something only while
// g_faultInFlight is set.
FaultRecord g_inFlight;
// A ring of the latest faults that isLoop has judged: address and time share an index, and
// g_recentNext is the slot to overwrite next.
std::uintptr_t g_recentPc[kRecentFaults];
std::int64_t g_recentMs[kRecentFaults];
int g_recentNext = 0;

// The initial-exec model gives both variables their storage with the thread. A dynamic model may
// allocate at the first access, which a handler must not do.
thread_local int t_dispatchDepth __attribute__((tls_model("initial-exec"))) = 0;
thread_local int t_inHandler __attribute__((tls_model("initial-exec"))) = 0;

const char* baseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Callback of dl_iterate_phdr, run under g_noteModules. It adds one module to the table and
// returns 0 in every case, because another value would stop the walk.
int collectModule(dl_phdr_info* info, size_t, void*)
{
    const int count = g_moduleCount.load();
    // The walk visits the main program first, so an empty table means that this entry is the
    // program. Install resets the count for that reason.
    const bool program = count == 0;
    std::uintptr_t low = UINTPTR_MAX, high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& h = info->dlpi_phdr[i];
        if (h.p_type != PT_LOAD)
            continue;
        const std::uintptr_t start = info->dlpi_addr + h.p_vaddr;
        const std::uintptr_t end = start + h.p_memsz;
        low = std::min(low, start);
        high = std::max(high, end);
        // Only the program's executable segments count as own code; shared libraries do not, so a
        // fault inside one of them ends the program.
        if (program && (h.p_flags & PF_X) && g_ownCodeCount < kMaxOwnRanges)
            g_ownCode[g_ownCodeCount++] = {start, end};
    }
    if (count >= kMaxModules || high == 0)
        return 0;
    // Every walk meets all loaded modules again; the lowest address tells which are in the table
    // already.
    for (int i = 0; i < count; ++i)
        if (g_modules[i].start == low)
            return 0;
    Module& m = g_modules[count];
    m.start = low;
    m.end = high;
    const char* name = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : nullptr;
    char self[4096];
    // The main program comes with an empty name, so its file is read from /proc. readlink adds no
    // terminating zero, hence the byte kept free for it.
    if (!name) {
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        self[n > 0 ? n : 0] = '\0';
        name = self;
    }
    const char* base = baseName(name);
    const size_t length = std::min(std::strlen(base), sizeof m.name - 1);
    std::memcpy(m.name, base, length);
    m.name[length] = '\0';
    // The count goes up last: a reader without the lock sees either the complete entry or none.
    g_moduleCount.store(count + 1);
    return 0;
}

bool inOwnCode(std::uintptr_t pc)
{
    for (int i = 0; i < g_ownCodeCount; ++i)
        if (pc >= g_ownCode[i].start && pc < g_ownCode[i].end)
            return true;
    return false;
}

std::int64_t nowMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// True when this fault at \a pc makes kLoopFaults within kLoopSeconds.
bool isLoop(std::uintptr_t pc, std::int64_t ms)
{
    // Starts at 1 for the present fault. With kLoopFaults 5, four earlier faults at this address,
    // each less than 10000 ms old, make the count 5 and end the program.
    int count = 1;
    for (int i = 0; i < kRecentFaults; ++i)
        if (g_recentPc[i] == pc && ms - g_recentMs[i] < kLoopSeconds * 1000)
            ++count;
    g_recentPc[g_recentNext] = pc;
    g_recentMs[g_recentNext] = ms;
    g_recentNext = (g_recentNext + 1) % kRecentFaults;
    return count >= kLoopFaults;
}

// Writes all of the data or gives up at the first real error. A negative descriptor writes
// nothing, which is how a missing log is passed over.
void writeAll(int fd, const char* data, size_t size)
{
    while (fd >= 0 && size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        // A write may take only part of the data; the rest goes out in the next round.
        data += n;
        size -= size_t(n);
    }
}

// The log stores "\n" as "\r\n"; the console takes the text as it is.
void writeLine(const char* text)
{
    writeAll(STDERR_FILENO, text, std::strlen(text));
    char stored[1200];
    size_t n = 0;
    // Keeps two bytes free in each round, since a line break takes two. A text that does not fit
    // is cut in the log but not on the console.
    for (const char* c = text; *c && n + 2 < sizeof stored; ++c) {
        if (*c == '\n')
            stored[n++] = '\r';
        stored[n++] = *c;
    }
    writeAll(g_logFd, stored, n);
}

void writeFatal(const FaultRecord& r, const char* reason)
{
    char time[24];
    crashlog::SafeFormatTime(time, r.unixMs, g_utcOffset);
    char line[600];
    const crashlog::Arg header[] = {crashlog::Arg::Str(time), crashlog::Arg::Num(r.signal),
                                    crashlog::Arg::Num(r.code), crashlog::Arg::Hex(r.pc)};
    crashlog::SafeFormat(line, sizeof line, crashlog::kHeader, header, 4);
    writeLine(line);
    for (int i = 0; i < r.frameCount; ++i) {
        // Only the module is looked up here, from the table in memory; file and function get their
        // placeholders, as finding them would take work that a handler cannot do.
        const char* module = ModuleOf(reinterpret_cast<std::uintptr_t>(r.frames[i]));
        const crashlog::Arg frame[] = {crashlog::Arg::Ptr(r.frames[i]),
                                       crashlog::Arg::Str(module ? module : crashlog::kNoModule),
                                       crashlog::Arg::Str(crashlog::kNoFile), crashlog::Arg::Str(crashlog::kNoFunction)};
        crashlog::SafeFormat(line, sizeof line, crashlog::kFrameWithoutFile, frame, 4);
        writeLine(line);
    }
    writeLine(crashlog::kEndLine);
    const crashlog::Arg end[] = {crashlog::Arg::Num(r.signal), crashlog::Arg::Str(reason)};
    crashlog::SafeFormat(line, sizeof line, "Program ends by signal %d: %s\n", end, 2);
    writeLine(line);
    // Pushes the report to the disk before the signal ends the process.
    if (g_logFd >= 0)
        ::fdatasync(g_logFd);
}

// Not instrumented by the address sanitizer: before a call that does not
// return it reads /proc through malloc, which waits for ever in a handler
// that interrupted malloc.
#define NOT_ADDRESS_SANITIZED __attribute__((no_sanitize("address")))

// The signal's default action, now.
[[noreturn]] NOT_ADDRESS_SANITIZED void endBySignal(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    // The signal may be blocked in this thread, and raise would then leave it pending instead of
    // ending the process here.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    // A blocked or ignored default cannot stop the end.
    ::_exit(128 + signal);
}

std::uintptr_t faultingPc(void* context)
{
    const auto* uc = static_cast<const ucontext_t*>(context);
    if (!uc)
        return 0;
#if defined(__x86_64__)
    return std::uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return std::uintptr_t(uc->uc_mcontext.pc);
#else
    return 0;
#endif
}

// The return addresses from the faulting instruction on; the handler's own
// frames and the signal trampoline are left out.
void captureFrames(FaultRecord& r)
{
    // Eight entries more than the record holds, so that dropping the handler's own frames at the
    // front need not shorten the stored stack.
    void* frames[FaultRecord::kMaxFrames + 8];
    const int n = ::backtrace(frames, int(std::size(frames)));
    int first = -1;
    for (int i = 0; i < n && first < 0; ++i)
        if (std::uintptr_t(frames[i]) == r.pc)
            first = i;
    if (first < 0) {
        // Not found (a sent signal stops anywhere): the instruction, then
        // what the walk gave past the handler and the trampoline.
        if (r.pc != 0)
            r.frames[r.frameCount++] = reinterpret_cast<void*>(r.pc);
        first = std::min(n, 2);
    }
    for (int i = first; i < n && r.frameCount < FaultRecord::kMaxFrames; ++i)
        r.frames[r.frameCount++] = frames[i];
}

// Null when the fault may unwind to the dispatch; else why it cannot.
const char* whyFatal(const FaultRecord& r)
{
    // Linux gives a positive si_code to faults the kernel raises; kill, raise and the like give
    // zero or less. Such a signal says nothing about the instruction at pc.
    if (r.code <= 0)
        return "sent from outside";
    if (::gettid() != g_uiThread)
        return "a fault on a worker thread";
    if (g_reporting.load() != 0)
        return "a fault while reporting a fault";
    if (t_dispatchDepth == 0)
        return "a fault outside the event dispatch";
    if (!inOwnCode(r.pc))
        return "a fault outside the program's own code";
    // Must stay the last test, because isLoop also records the fault. Here it sees only faults
    // that would otherwise be survived, and the ring is touched by the user-interface thread
    // alone.
    if (isLoop(r.pc, r.unixMs))
        return "the same fault again and again";
    return nullptr;
}

extern "C" NOT_ADDRESS_SANITIZED void onFault(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    FaultRecord record;
    record.signal = signal;
    record.code = info ? info->si_code : 0;
    record.address = info ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
    record.pc = faultingPc(context);
    record.unixMs = nowMs();
    // Comes before captureFrames and whyFatal, as either may be what faulted. The report then
    // holds just the one address.
    if (t_inHandler) {
        record.frames[record.frameCount++] = reinterpret_cast<void*>(record.pc);
        writeFatal(record, "a fault in the fault handler");
        endBySignal(signal);
    }
    t_inHandler = 1;
    captureFrames(record);
    const char* reason = whyFatal(record);
    if (!reason) {
        // Stored before the flag is set, and both before the throw: if unwinding fails,
        // onTerminate runs with nothing but these to go by.
        g_inFlight = record;
        g_faultInFlight.store(true);
        // The throw never returns through the end of this function, so the mark is cleared here;
        // left set, the next fault would pass for one inside the handler.
        t_inHandler = 0;
        errno = savedErrno;
        throw FaultException(record);
    }
    writeFatal(record, reason);
    endBySignal(signal);
}

// Unwinding that stops short of the dispatch (a frame that may not throw)
// ends here.
void onTerminate()
{
    // The exchange takes the flag down, so one fault is reported at most once from here.
    if (g_faultInFlight.exchange(false)) {
        writeFatal(g_inFlight, "a fault in code that cannot unwind");
        endBySignal(g_inFlight.signal);
    }
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

} // namespace

bool Install(const QString& logPath)
{
    g_uiThread = ::gettid();
    // Opened for appending and without creating it: if the log does not exist, the descriptor is
    // -1 and fatal reports go to the console alone.
    const int fd = logPath.isEmpty() ? -1
                                     : ::open(logPath.toLocal8Bit().constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (g_logFd >= 0)
        ::close(g_logFd);
    g_logFd = fd;
    const time_t now = ::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    g_utcOffset = local.tm_gmtoff;
    {
        // Start the table afresh, so that the program is the first entry again and its code ranges
        // are not added twice.
        const std::lock_guard lock(g_noteModules);
        g_moduleCount.store(0);
        g_ownCodeCount = 0;
        ::dl_iterate_phdr(collectModule, nullptr);
    }
    LazyLibrary::SetOpenedHook(&NoteLoadedModules);
    // The first walk loads the unwinder, which a handler must not.
    void* warm[4];
    ::backtrace(warm, 4);

    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    // An alternate stack belongs to one thread, here the caller. Handlers on other threads run on
    // the stack that faulted unless those threads set up their own.
    if (::sigaltstack(&stack, nullptr) != 0)
        return false;
    struct sigaction action {};
    action.sa_sigaction = onFault;
    sigemptyset(&action.sa_mask);
    // Not deferred: a fault in the handler comes back to it, which ends
    // the program with a report instead of silently.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    // Only the first installation saves what was there. A later one would save onFault as its own
    // predecessor, and Uninstall would put it back.
    const bool first = !g_installed.load();
    for (size_t i = 0; i < std::size(kSignals); ++i)
        if (::sigaction(kSignals[i], &action, first ? &g_previous[i] : nullptr) != 0)
            return false;
    if (first)
        g_previousTerminate = std::set_terminate(onTerminate);
    g_installed.store(true);
    return true;
}

void Uninstall()
{
    if (!g_installed.exchange(false))
        return;
    LazyLibrary::SetOpenedHook(nullptr);
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    std::set_terminate(g_previousTerminate);
    g_previousTerminate = nullptr;
    stack_t stack{};
    stack.ss_flags = SS_DISABLE;
    ::sigaltstack(&stack, nullptr);
    if (g_logFd >= 0)
        ::close(g_logFd);
    g_logFd = -1;
}

bool IsInstalled()
{
    return g_installed.load();
}

// A depth, not a flag: an event handled inside another one leaves the outer scope in force when it
// ends.
DispatchScope::DispatchScope()
{
    ++t_dispatchDepth;
}

DispatchScope::~DispatchScope()
{
    --t_dispatchDepth;
}

// From here on a terminate for another cause goes to the previous handler and is not reported as
// this fault.
void FaultCaught()
{
    g_faultInFlight.store(false);
}

ReportScope::ReportScope()
{
    g_reporting.fetch_add(1);
}

ReportScope::~ReportScope()
{
    g_reporting.fetch_sub(1);
}

void NoteLoadedModules()
{
    const std::lock_guard lock(g_noteModules);
    ::dl_iterate_phdr(collectModule, nullptr);
}

// Searches the whole span of each module, data included, without lock or allocation, so the
// handler can use it. The name points into the static table, and base is left untouched when
// nothing is found.
const char* ModuleOf(std::uintptr_t address, std::uintptr_t* base)
{
    const int count = g_moduleCount.load();
    for (int i = 0; i < count; ++i)
        if (address >= g_modules[i].start && address < g_modules[i].end) {
            if (base)
                *base = g_modules[i].start;
            return g_modules[i].name;
        }
    return nullptr;
}

} // namespace FaultSignals
