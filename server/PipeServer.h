#pragma once
// The local live-data socket: a Unix-domain stream socket, mode 0600, that
// local programs read the live EEG from as text. A listener thread accepts
// readers and gives each a Pipe of its own; readers over kMaxReaders are
// closed at once while the listener goes on. A socket file left by a run
// that was killed is replaced; one that a live server answers on is not.

#include "acquisition/CDrvPtr.h"

#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

class CLogFile;
class Pipe;

class PipeServer
{
public:
    static constexpr int kMaxReaders = 64;
    /// A reader's pass over the ring.
    static constexpr int kTickMs = 20;
    /// A reader that takes nothing for this long is dropped.
    static constexpr int kStallLimitMs = 5000;
    /// The socket's send buffer asked for.
    static constexpr int kSendBuffer = 1 << 20;

    /// \a driver gives a held reference to the current driver (none
    /// without one), from any thread.
    explicit PipeServer(std::function<CDrvPtr()> driver);
    /// Stops.
    ~PipeServer();
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    /// Listens at \a path; false (with a log line) when it runs already,
    /// the path is empty or too long, another server answers there, or the
    /// socket cannot be made.
    bool Start(const QString& path);
    /// Ends every reader and the listener and removes the socket file,
    /// bounded in time whatever the readers do.
    void Stop();
    bool IsRunning() const { return m_listenFd >= 0; }
    QString GetPath() const { return m_strPath; }
    /// Readers served now.
    int GetReaderCount() const;

    /// Why the last Start failed, for the user; empty after a start and
    /// when it ran already.
    QString GetLastError() const { return m_strLastError; }

    /// "velmora_data" in this user's folder for sockets (UserSocketFolder);
    /// empty when there is none, with the reason in \a why.
    static QString DefaultPath(QString* why = nullptr);

private:
    friend class Pipe;
    void ListenThread();
    /// Joins and drops the readers that ended (all when \a all).
    void Reap(bool all);

    std::function<CDrvPtr()> m_driver;
    QString m_strPath;
    QString m_strLastError;
    int m_listenFd = -1;
    int m_stopFd = -1;
    unsigned long long m_nDevice = 0; // the socket file made, to remove only it
    unsigned long long m_nInode = 0;
    std::thread m_listener;
    mutable std::mutex m_lock;        // the readers
    std::list<std::unique_ptr<Pipe>> m_pipes;
};

/// The log of the live-data socket, "Pipe.log".
CLogFile& PipeLog();
