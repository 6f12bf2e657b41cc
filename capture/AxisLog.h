#pragma once
// The log that a network camera's receivers and control share, "Axis.log",
// and the pause their threads make after a failure.

#include <condition_variable>
#include <mutex>
#include <stop_token>

class CLogFile;
class HttpConnection;
class QString;

CLogFile& AxisLog();
/// "Error: ( CODE ) TEXT" of the connection's last failure, logged.
QString LogHttpError(const HttpConnection& http);
/// Waits \a ms unless \a stop comes first; false when stopped.
bool PauseUnlessStopped(std::mutex& mutex, std::condition_variable_any& wake, const std::stop_token& stop, int ms);
