#pragma once
// String-table ids of the live-data servers' texts.

#include "platform/WinTypes.h"

// Why the HTTP server did not start; %1 the port.
constexpr UINT IDS_HTTP_PORT_PRIVILEGED = 40500;
constexpr UINT IDS_HTTP_PORT_IN_USE = 40501;
constexpr UINT IDS_HTTP_LISTEN_FAILED = 40502; // %2 the system's reason
constexpr UINT IDS_HTTP_ALREADY_RUNNING = 40503;

// Why the live-data socket is not served.
constexpr UINT IDS_PIPE_NO_FOLDER = 40504;     // %1 why its folder was refused
constexpr UINT IDS_PIPE_IN_USE = 40505;        // %1 the socket's path
constexpr UINT IDS_PIPE_SOCKET_FAILED = 40506; // %1 the path, %2 the system's reason
