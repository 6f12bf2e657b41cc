/*
 * Creates the one sound log on the first call and returns that same object afterwards.
 */
#include "platform/sound/WaveLog.h"

#include "core/log/CLogFile.h"

CLogFile& WaveLog()
{
    static CLogFile log("Wave.log");
    return log;
}
