#include "shell/MainLog.h"

#include "core/log/CLogFile.h"

CLogFile& MainLog()
{
    // Opened by hand at start-up, so registered without a name; never
    // destroyed, so the last lines of the exit still reach it.
    static auto* log = new CLogFile;
    return *log;
}
