#include "shell/CSingleInstance.h"

#include "platform/UserSockets.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <unistd.h>

namespace {

constexpr int kConnectMs = 1000;
constexpr int kLockMs = 5000;
// A sender that stays silent this long is dropped.
constexpr int kIdleMs = 5000;

const QByteArray kActivate = "ACTIVATE";
const QByteArray kOpen = "OPEN ";

} // namespace

QString CSingleInstance::ServerPath(QString* why)
{
    const QString folder = UserSocketFolder(why);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/TarvikVelmora6Main-") + QString::number(::getuid());
}

CSingleInstance::CSingleInstance(QObject* parent) : QObject(parent), m_ownerUid(::getuid()) {}

CSingleInstance::~CSingleInstance() = default;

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
    return text;
}

CSingleInstance::Request CSingleInstance::ParseLine(const QByteArray& received, QString* path)
{
    QByteArray line = received;
    if (line.endsWith('\r'))
        line.chop(1);
    if (line == kActivate)
        return Activate;
    if (!line.startsWith(kOpen))
        return Ignored;
    const QString file = QString::fromUtf8(line.mid(kOpen.size()));
    if (!file.startsWith(u'/') || file.contains(QChar(0)))
        return Ignored;
    if (path)
        *path = file;
    return Open;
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
    // Without the lock, two starts may race; going on is still better than
    // refusing to start.
    const bool locked = lock.tryLock(kLockMs);

    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(kConnectMs)) {
        if (SocketPeerUid(int(probe.socketDescriptor())) == m_ownerUid) {
            probe.write(HandOverText(files));
            probe.waitForBytesWritten(kConnectMs);
            probe.disconnectFromServer();
            if (probe.state() != QLocalSocket::UnconnectedState)
                probe.waitForDisconnected(kConnectMs);
            return HandedOver;
        }
        // Told nothing; its socket has no place in a folder of ours.
        probe.abort();
        m_report << QStringLiteral("Another user's program answers at %1: it was handed nothing").arg(path);
    }

    // Nobody of ours answers: what is left of the socket belongs to a dead
    // process or to a stranger.
    QLocalServer::removeServer(path);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
    const bool listening = m_server->listen(path);
    if (locked)
        lock.unlock();
    if (!listening) {
        m_report << QStringLiteral("The single-instance socket %1 cannot be made (%2): later starts will run beside this one")
                           .arg(path, m_server->errorString());
        m_server.reset();
        return Alone;
    }
    return First;
}

void CSingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadLines(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            ReadLines(socket);
            socket->deleteLater();
        });
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, idle, qOverload<>(&QTimer::start));
        idle->start(kIdleMs);
        ReadLines(socket);
    }
}

void CSingleInstance::ReadLines(QLocalSocket* socket)
{
    while (socket->canReadLine()) {
        QByteArray line = socket->readLine(kMaxLine + 1);
        if (!line.endsWith('\n')) {
            socket->abort();
            return;
        }
        line.chop(1);
        QString file;
        switch (ParseLine(line, &file)) {
        case Activate: Q_EMIT activateRequested(); break;
        case Open: Q_EMIT openRequested(file); break;
        case Ignored: break;
        }
    }
    if (socket->bytesAvailable() > kMaxLine)
        socket->abort();
}
