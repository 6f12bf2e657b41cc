#pragma once
// The report of a processor fault that the user-interface thread survives,
// and the start-up step that installs the fault handler.

#include "shell/FaultException.h"

#include <cstdint>
#include <vector>

// Fault addresses about which the user asked not to be told again.
extern std::vector<std::uint64_t> g_CrashAddresses;

// The environment switch that leaves the fault handler out (debuggers,
// sanitizers, the death tests of other suites).
inline constexpr const char* kNoCrashHandlerVariable = "VELMORA_NO_CRASH_HANDLER";

// Writes the fault with its call stack and the end line to the main log,
// then asks the user (once per address, string 2742) whether to be told
// again. The event that faulted has already been abandoned; the program
// goes on. A fault while it runs ends the program.
void SeTranslator(const FaultRecord& fault);

// Installs the fault handler for the calling thread, the user-interface
// thread, appending fatal reports to the main log; logs when the switch
// leaves it out or it cannot be installed.
void InstallSeTranslator();

// Command 33898: an integer division by zero.
void AbnormalTerminate();
