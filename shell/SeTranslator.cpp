#include "shell/SeTranslator.h"

#include "core/log/CLogFile.h"
#include "core/messages/UserPrompts.h"
#include "model/AppServices.h"
#include "shell/CallStackWalker.h"
#include "shell/CrashLog.h"
#include "shell/FaultSignals.h"
#include "shell/ShellStrings.h"

#include <algorithm>
#include <csignal>

std::vector<std::uint64_t> g_CrashAddresses;

void SeTranslator(const FaultRecord& fault)
{
    {
        // A fault here ends the program; one of an event handled while the
        // question is open is a fault like any other.
        const FaultSignals::ReportScope reporting;
        const QByteArray time = AppGetTime().Format(QString::fromLatin1(crashlog::kTimeFormat)).toUtf8();
        MainLog().Printf(crashlog::kHeader, time.constData(), unsigned(fault.signal), fault.code,
                         static_cast<unsigned long long>(fault.pc));
        CallStackWalker walker(CallStackWalker::kAllOptions);
        walker.WalkStack(&fault);
        MainLog().Printf("%s", crashlog::kEndLine);
    }

    const std::uint64_t address = fault.pc;
    if (std::find(g_CrashAddresses.begin(), g_CrashAddresses.end(), address) != g_CrashAddresses.end())
        return;
    if (AfxMessageBox(IDS_UNHANDLED_EXCEPTION, MB_YESNO | MB_ICONWARNING) == IDNO)
        g_CrashAddresses.push_back(address);
}

void InstallSeTranslator()
{
    if (qEnvironmentVariableIsSet(kNoCrashHandlerVariable)) {
        MainLog().Printf("No fault handler: %s is set\n", kNoCrashHandlerVariable);
        return;
    }
    if (!FaultSignals::Install(MainLog().GetFilePath()))
        MainLog().Printf("The fault handler cannot be installed: faults end the program without a report\n");
}

// The division must trap, also where the undefined-behaviour sanitizer
// would stop the program first.
#if defined(__clang__)
__attribute__((no_sanitize("undefined")))
#else
__attribute__((no_sanitize_undefined))
#endif
void AbnormalTerminate()
{
    volatile int zero = 0;
    volatile int result = 1 / zero;
    (void)result;
#if !defined(__x86_64__) && !defined(__i386__)
    // Where a division by zero does not trap.
    std::raise(SIGFPE);
#endif
}
