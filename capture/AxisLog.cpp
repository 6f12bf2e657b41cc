#include "capture/AxisLog.h"

#include "core/log/CLogFile.h"

CLogFile& AxisLog()
{
    static CLogFile log("Axis.log");
    // Tools print their own lines on standard output.
    static const bool quiet = (log.SetEcho(false), true);
    (void)quiet;
    return log;
}
