/*
 * Provides the one log shared by the camera's threads and the failure pause that a stop request
 * cuts short.
 */
#include "capture/AxisLog.h"

#include "core/log/CLogFile.h"
#include "platform/net/HttpConnection.h"

#include <QString>

CLogFile& AxisLog()
{
    static CLogFile log("Axis.log");
    // Tools print their own lines on standard output.
    static const bool quiet = (log.SetEcho(false), true);
    (void)quiet;
    return log;
}

bool PauseUnlessStopped(std::mutex& mutex, std::condition_variable_any& wake, const std::stop_token& stop, int ms)
{
    std::unique_lock lock(mutex);
    // The predicate is always false, so a notify alone does not end the pause; only the time or
    // the stop does.
    wake.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
    return !stop.stop_requested();
}

QString LogHttpError(const HttpConnection& http)
{
    const QString text =
        QString::asprintf("Error: ( %x ) %s", unsigned(http.ErrorCode()), http.ErrorText().toUtf8().constData());
    AxisLog().Printf("%s\n", text.toUtf8().constData());
    return text;
}
