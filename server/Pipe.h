#pragma once
// One reader of the live-data socket, served by a thread of its own: "No
// hardware\n" without a running device, else a header with the rate, the
// channel count and the names, then one line of calibrated values per
// frame as the driver's output ring fills. StartPipeServer and
// StopPipeServers run the program's one socket.

#include "acquisition/CDrvPtr.h"

#include <QByteArray>
#include <QStringList>

#include <atomic>
#include <functional>
#include <thread>

class PipeServer;

class Pipe
{
public:
    /// Serves the accepted socket \a fd (taken over) on a new thread.
    Pipe(PipeServer& server, int fd);
    /// Waits for the thread, which ends at the server's stop.
    ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool IsDone() const { return m_bDone.load(std::memory_order_acquire); }

    /// The header of a stream: "FS=%f\nnChnl=%d\n", the names each with a
    /// TAB, "\n".
    static QByteArray FormatHeader(double rate, const QStringList& names);

private:
    /// The thread's body.
    int Dispatch();
    bool Write(const QByteArray& data);

    PipeServer& m_server;
    const int m_fd;
    std::atomic<bool> m_bDone{false};
    std::thread m_thread;
};

/// Starts the program's live-data socket at PipeServer::DefaultPath();
/// false when it runs already or could not start: then the log, and \a why
/// in the user's words, say why.
bool StartPipeServer(std::function<CDrvPtr()> driver, QString* why = nullptr);
/// Ends every reader and removes the socket; bounded in time.
void StopPipeServers();
