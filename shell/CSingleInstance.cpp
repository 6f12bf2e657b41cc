#include "shell/CSingleInstance.h"

#include "platform/UserSockets.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>

#include <unistd.h>

#include <utility>

namespace {

constexpr int kConnectMs = 1000;
constexpr int kLockMs = 5000;
// A sender that stays silent this long before its "END" is dropped.
constexpr int kIdleMs = 5000;
// A start looks again after a program that went away without a word; one
// that does so every time is of an older kind that never answers, and took
// the start as it read it.
constexpr int kSilentEnds = 3;

const QByteArray kActivate = "ACTIVATE";
const QByteArray kOpen = "OPEN ";
const QByteArray kEnd = "END";
const QByteArray kTaken = "OK";
const QByteArray kEnding = "ENDING";
const QByteArray kWait = "WAIT";

} // namespace

// What one start asked for, gathered until its "END".
struct HandOverRequest {
    bool activate = false;
    QStringList files;
    bool whole = false;
    QPointer<QTimer> idle;
};

QString CSingleInstance::ServerPath(QString* why)
{
    const QString folder = UserSocketFolder(why);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/TarvikVelmora6Main-") + QString::number(::getuid());
}

CSingleInstance::CSingleInstance(QObject* parent) : QObject(parent), m_ownerUid(::getuid()) {}

CSingleInstance::~CSingleInstance()
{
    LetGo();
}

bool CSingleInstance::IsListening() const
{
    return m_server && m_server->isListening();
}

QByteArray CSingleInstance::HandOverText(const QStringList& files)
{
    QByteArray text = kActivate + '\n';
    for (const QString& file : files) {
        if (file.contains(u'\n') || file.contains(u'\r'))
            continue;
        const QByteArray line = kOpen + file.toUtf8() + '\n';
        if (line.size() <= kMaxLine)
            text += line;
    }
    return text + kEnd + '\n';
}

CSingleInstance::Request CSingleInstance::ParseLine(const QByteArray& received, QString* path)
{
    QByteArray line = received;
    if (line.endsWith('\r'))
        line.chop(1);
    if (line == kActivate)
        return Activate;
    if (line == kEnd)
        return End;
    if (!line.startsWith(kOpen))
        return Ignored;
    const QString file = QString::fromUtf8(line.mid(kOpen.size()));
    if (!file.startsWith(u'/') || file.contains(QChar(0)))
        return Ignored;
    if (path)
        *path = file;
    return Open;
}

CSingleInstance::Answer CSingleInstance::HandOver(QLocalSocket& socket, const QStringList& files)
{
    socket.write(HandOverText(files));
    socket.waitForBytesWritten(kConnectMs);
    QByteArray answer;
    QByteArray line;
    for (QDeadlineTimer deadline(kAnswerMs);;) {
        while (!answer.contains('\n')
               && (socket.bytesAvailable() > 0 || socket.waitForReadyRead(int(deadline.remainingTime()))))
            answer += socket.read(kMaxLine);
        line = answer.left(answer.indexOf('\n'));
        if (line != kWait)
            break;
        // The program asks the user whether it ends: as long as that takes,
        // since a start is never lost.
        answer.remove(0, line.size() + 1);
        deadline = QDeadlineTimer(QDeadlineTimer::Forever);
    }
    if (line == kEnding)
        return Answer::Ending;
    // Closed without a word: the program ended, or was ending, before it
    // read the start.
    if (line.isEmpty() && socket.state() != QLocalSocket::ConnectedState)
        return Answer::Gone;
    // Taken, or a program too busy to answer yet takes it when it can.
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectMs);
    return Answer::Taken;
}

CSingleInstance::Result CSingleInstance::Claim(const QStringList& files, const QString& serverPath)
{
    m_report.clear();
    QString why;
    const QString path = serverPath.isEmpty() ? ServerPath(&why) : serverPath;
    if (path.isEmpty()) {
        m_report << QStringLiteral("No single-instance socket: %1; later starts will run beside this one").arg(why);
        return Alone;
    }
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    for (int silentEnds = 0;;) {
        // Without the lock, two starts may race; going on is still better
        // than refusing to start.
        const bool locked = lock.tryLock(kLockMs);
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(kConnectMs)) {
            if (SocketPeerUid(int(probe.socketDescriptor())) == m_ownerUid) {
                const Answer answer = HandOver(probe, files);
                if (answer == Answer::Taken || (answer == Answer::Gone && ++silentEnds == kSilentEnds))
                    return HandedOver;
                // Other starts may look while this one waits; the first
                // after the name is let go becomes the program.
                if (locked)
                    lock.unlock();
                if (answer == Answer::Ending && probe.state() != QLocalSocket::UnconnectedState
                    && !probe.waitForDisconnected(kEndingMs)) {
                    m_report << QStringLiteral("The program ending at %1 keeps its name: this start runs beside it")
                                    .arg(path);
                    return Alone;
                }
                continue;
            }
            // Told nothing; its socket has no place in a folder of ours.
            probe.abort();
            m_report << QStringLiteral("Another user's program answers at %1: it was handed nothing").arg(path);
        }

        // Nobody of ours answers: what is left of the socket belongs to a
        // dead process or to a stranger.
        QLocalServer::removeServer(path);
        m_server = std::make_unique<QLocalServer>();
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server.get(), &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
        const bool listening = m_server->listen(path);
        if (locked)
            lock.unlock();
        if (!listening) {
            m_report << QStringLiteral(
                            "The single-instance socket %1 cannot be made (%2): later starts will run beside this one")
                            .arg(path, m_server->errorString());
            m_server.reset();
            return Alone;
        }
        return First;
    }
}

void CSingleInstance::Hold()
{
    m_holding = true;
}

void CSingleInstance::Release()
{
    m_holding = false;
    // Taken from the event loop, never inside the window's closing.
    for (auto& [socket, request] : std::exchange(m_held, {}))
        QMetaObject::invokeMethod(
            this, [this, socket, request] { Deliver(socket, *request); }, Qt::QueuedConnection);
}

void CSingleInstance::Refuse()
{
    m_refusing = true;
    m_holding = false;
    for (const auto& [socket, request] : std::exchange(m_held, {}))
        Deliver(socket, *request);
}

void CSingleInstance::LetGo()
{
    m_refusing = true;
    if (!m_server)
        return;
    // The name goes first, so that a start told to look again finds it free.
    m_server->close();
    for (QLocalSocket* socket : m_server->findChildren<QLocalSocket*>()) {
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
    }
    m_server.reset();
}

void CSingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        auto request = std::make_shared<HandOverRequest>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, request] { ReadLines(socket, request); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, request] {
            ReadLines(socket, request);
            // A start of an older kind sends no "END" and waits for nothing.
            if (!std::exchange(request->whole, true))
                QMetaObject::invokeMethod(this, [this, request] { Take(nullptr, request); }, Qt::QueuedConnection);
            socket->deleteLater();
        });
        request->idle = new QTimer(socket);
        request->idle->setSingleShot(true);
        connect(request->idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, request->idle, qOverload<>(&QTimer::start));
        request->idle->start(kIdleMs);
        ReadLines(socket, request);
    }
}

void CSingleInstance::ReadLines(QLocalSocket* socket, const std::shared_ptr<HandOverRequest>& request)
{
    while (!request->whole && socket->canReadLine()) {
        QByteArray line = socket->readLine(kMaxLine + 1);
        if (!line.endsWith('\n')) {
            socket->abort();
            return;
        }
        line.chop(1);
        QString file;
        switch (ParseLine(line, &file)) {
        case Activate: request->activate = true; break;
        case Open: request->files << file; break;
        case End:
            request->whole = true;
            // The start waits for its answer, however long that takes.
            delete request->idle;
            // Never inside the socket's handling: a receiver may run a loop
            // of its own.
            QMetaObject::invokeMethod(
                this, [this, socket = QPointer(socket), request] { Take(socket, request); }, Qt::QueuedConnection);
            break;
        case Ignored: break;
        }
    }
    if (!request->whole && socket->bytesAvailable() > kMaxLine)
        socket->abort();
}

void CSingleInstance::Take(QLocalSocket* socket, const std::shared_ptr<HandOverRequest>& request)
{
    if (!m_holding || m_refusing) {
        Deliver(socket, *request);
        return;
    }
    // A program that may end takes no start before it knows; the start is
    // told to wait for that, however long the user takes.
    m_held.emplace_back(socket, request);
    if (socket && socket->state() == QLocalSocket::ConnectedState) {
        socket->write(kWait + '\n');
        socket->flush();
    }
}

void CSingleInstance::Deliver(QLocalSocket* socket, const HandOverRequest& request)
{
    const bool waits = socket && socket->state() == QLocalSocket::ConnectedState;
    // The start waits on the open connection until LetGo closes it.
    if (m_refusing) {
        if (waits) {
            socket->write(kEnding + '\n');
            socket->flush();
            Q_EMIT startRefused();
        }
        return;
    }
    // Taken: the receivers run right after, whatever they may ask of the
    // user meanwhile.
    if (waits) {
        socket->write(kTaken + '\n');
        socket->flush();
    }
    if (request.activate)
        Q_EMIT activateRequested();
    for (const QString& file : request.files)
        Q_EMIT openRequested(file);
}
