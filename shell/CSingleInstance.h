#pragma once
// One running workstation per user. The first start listens on a local
// socket named after "TarvikVelmora6Main" and the user id in this user's
// folder for sockets; a later start connects, sends "ACTIVATE" and one
// "OPEN <absolute path>" line per file, and leaves. A lock file around the
// probe keeps two starts at the same moment from both becoming the first.
// Only a program of the same user is handed a start: the file names it
// carries often name patients.

#include <QObject>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <memory>

class QLocalServer;
class QLocalSocket;

class CSingleInstance : public QObject
{
    Q_OBJECT
public:
    enum Result {
        First,      // listening; later starts hand over to us
        HandedOver, // another instance took the files; leave at once
        Alone,      // no instance found and the socket could not be made
    };

    /// A line longer than this ends the connection.
    static constexpr int kMaxLine = 16384;

    /// "TarvikVelmora6Main-<uid>" in this user's folder for sockets
    /// (UserSocketFolder); empty when there is none, with the reason in
    /// \a why.
    static QString ServerPath(QString* why = nullptr);

    explicit CSingleInstance(QObject* parent = nullptr);
    ~CSingleInstance() override;

    /// Hands \a files to a running instance, or becomes the first.
    /// \a serverPath replaces ServerPath() (tests).
    Result Claim(const QStringList& files, const QString& serverPath = {});
    bool IsListening() const;
    /// What the last Claim found worth a log line: why no socket could be
    /// made, or that another user's program answered; empty when nothing.
    QString GetReport() const { return m_report.join(u'\n'); }
    /// The user whose instances are handed a start: this process's unless
    /// a test says otherwise.
    void SetOwnerUid(uid_t uid) { m_ownerUid = uid; }

    /// The lines a later start sends for \a files; paths that a line cannot
    /// carry (with a line break) are left out.
    static QByteArray HandOverText(const QStringList& files);

    /// One received line without its end: "ACTIVATE", or "OPEN " and an
    /// absolute path (returned in \a path); anything else is Ignored.
    enum Request { Ignored, Activate, Open };
    static Request ParseLine(const QByteArray& line, QString* path);

Q_SIGNALS:
    void activateRequested();
    void openRequested(const QString& path);

private:
    void OnNewConnection();
    void ReadLines(QLocalSocket* socket);

    std::unique_ptr<QLocalServer> m_server;
    QStringList m_report;
    uid_t m_ownerUid;
};
