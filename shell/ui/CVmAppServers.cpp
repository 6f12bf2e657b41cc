// The live-data servers of the application: the HTTP server, which start-up
// runs when the settings ask for it, and the local data socket, which runs
// always; both end at shut-down.

#include "shell/ui/CVmApp.h"

#include "core/log/CLogFile.h"
#include "core/messages/UserPrompts.h"
#include "server/Pipe.h"

void CVmApp::RegisterServers()
{
    m_hooks.startHttpServer = [this](int port, int idleTimeoutMs) {
        if (m_WebServer.Run(port, idleTimeoutMs))
            return 1;
        AfxMessageBox(m_WebServer.GetLastError(), MB_ICONWARNING);
        return 0;
    };
    m_hooks.stopHttpServer = [this] { m_WebServer.Shutdown(); };
    m_hooks.startPipeServer = [this] {
        QString why;
        if (!StartPipeServer([this] { return AcquireDriver(); }, &why) && !why.isEmpty()) {
            // The main log is kept by default; the socket's own log is not.
            MainLog().Printf("%s\n", why.toUtf8().constData());
            AfxMessageBox(why, MB_ICONWARNING);
        }
    };
    m_hooks.stopPipeServers = [] { StopPipeServers(); };
}
