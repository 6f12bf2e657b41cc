#include "capture/VideoCameraLog.h"

#include "core/log/CLogFile.h"

CLogFile& VideoCameraLog()
{
    static CLogFile log("VideoCamera.log");
    // A line per frame taken would flood standard output.
    static const bool quiet = (log.SetEcho(false), true);
    (void)quiet;
    return log;
}

void LogVideoCamera(const QString& text)
{
    VideoCameraLog().Printf("%s", text.toUtf8().constData());
}
