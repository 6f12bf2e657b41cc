#pragma once
// The handler of processor faults (SIGSEGV, SIGFPE, SIGBUS, SIGILL), on an
// alternate stack. It does the least it can in the handler:
//
// - A fault of an instruction of the program's own code on the
//   user-interface thread, while an event dispatch there can take it,
//   becomes a FaultException; the dispatch abandons its event, reports the
//   fault (SeTranslator) and the program goes on.
// - Anything else ends the program: a fault on another thread, in code that
//   cannot unwind, a fault signal sent from outside, a fault in the handler
//   or in the report, the same address faulting again and again. The
//   header, the raw frames and the end line go to the main log with calls a
//   signal handler may make, then the signal's default action ends the
//   process. No exit work runs, so the record cache keeps the chunks, sync
//   files and journals that the next start rebuilds the records from.

#include <QString>

#include <cstdint>

namespace FaultSignals {

// Faults at one address within kLoopSeconds: the kLoopFaults-th ends the
// program.
constexpr int kLoopFaults = 5;
constexpr int kLoopSeconds = 10;

// Installs the handlers, with the calling thread as the user-interface
// thread; the fatal report is appended to \a logPath (opened now). Again
// later, it takes the new thread and log. False when the handlers cannot
// be set up.
bool Install(const QString& logPath);
// Puts back the handlers that were there before.
void Uninstall();
bool IsInstalled();

// While one lives on the user-interface thread, a fault there may unwind
// to it as a FaultException: the event dispatch makes one around each event.
class DispatchScope
{
public:
    DispatchScope();
    ~DispatchScope();
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
};

// The dispatch caught the fault: it no longer ends the program when
// unwinding stops short of the dispatch.
void FaultCaught();

// While one lives, a fault ends the program: the report of a caught fault
// is under way.
class ReportScope
{
public:
    ReportScope();
    ~ReportScope();
    ReportScope(const ReportScope&) = delete;
    ReportScope& operator=(const ReportScope&) = delete;
};

// The loaded module that holds \a address: its file's name without folder,
// and its load address. Null when none holds it. Reads the table made at
// Install, with the libraries opened since (NoteLoadedModules).
const char* ModuleOf(std::uintptr_t address, std::uintptr_t* base = nullptr);
// Adds the modules loaded since Install to the table; any thread. Libraries
// that open at their first call report here.
void NoteLoadedModules();

} // namespace FaultSignals
