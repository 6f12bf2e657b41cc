#pragma once
// The log that a network camera's receivers and control share, "Axis.log".

class CLogFile;
class HttpConnection;
class QString;

CLogFile& AxisLog();
/// "Error: ( CODE ) TEXT" of the connection's last failure, logged.
QString LogHttpError(const HttpConnection& http);
