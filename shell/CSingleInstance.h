#pragma once
// One running workstation per user. The first start listens on a local
// socket named after "TarvikVelmora6Main" and the user id in this user's
// folder for sockets; a later start connects, sends "ACTIVATE", one
// "OPEN <absolute path>" line per file and "END", and leaves once the
// program answers "OK": it took the start. A program asking the user whether
// it ends answers "WAIT" first. A program that is ending answers "ENDING"
// instead and closes the connection when it lets its name go; the
// start then claims the name again and so becomes a program of its own. A
// lock file around the probe keeps two starts at the same moment from both
// becoming the first. Only a program of the same user is handed a start:
// the file names it carries often name patients.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <memory>
#include <utility>
#include <vector>

class QLocalServer;
class QLocalSocket;
struct HandOverRequest;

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
    /// How long a start waits for the program's answer; a program that
    /// stays silent so long is busy and takes the start when it can.
    static constexpr int kAnswerMs = 30000;
    /// How long a start waits for an ending program to let its name go
    /// before it runs beside it.
    static constexpr int kEndingMs = 300000;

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
    /// The program may end (it asks the user whether to save): a start from
    /// now on waits for its answer until Release or Refuse.
    void Hold();
    /// The program goes on: the starts held are taken, and later ones too.
    void Release();
    /// True while a start waits for Release or Refuse.
    bool HasHeldStart() const { return !m_held.empty(); }
    /// The program ends: a start from now on, and one held, is answered
    /// "ENDING" and waits until LetGo, so that it becomes a program of its
    /// own.
    void Refuse();
    /// Stops listening and gives the name up; the starts waiting for an
    /// answer claim it again.
    void LetGo();
    /// What the last Claim found worth a log line: why no socket could be
    /// made, or that another user's program answered; empty when nothing.
    QString GetReport() const { return m_report.join(u'\n'); }
    /// The user whose instances are handed a start: this process's unless
    /// a test says otherwise.
    void SetOwnerUid(uid_t uid) { m_ownerUid = uid; }

    /// The lines a later start sends for \a files; paths that a line cannot
    /// carry (with a line break) are left out.
    static QByteArray HandOverText(const QStringList& files);

    /// One received line without its end: "ACTIVATE", "OPEN " and an
    /// absolute path (returned in \a path), or "END" after the last; anything
    /// else is Ignored.
    enum Request { Ignored, Activate, Open, End };
    static Request ParseLine(const QByteArray& line, QString* path);

Q_SIGNALS:
    // Emitted from the event loop, never inside a socket's handling, right
    // after the start was told it was taken.
    void activateRequested();
    void openRequested(const QString& path);
    /// A start came while the program ends: it was told to claim the name
    /// again once it is let go.
    void startRefused();

private:
    enum class Answer { Taken, Ending, Gone };
    /// Sends the start's lines over \a socket and waits for the answer.
    static Answer HandOver(QLocalSocket& socket, const QStringList& files);
    void OnNewConnection();
    void ReadLines(QLocalSocket* socket, const std::shared_ptr<HandOverRequest>& request);
    /// A whole request: held while the program may end, else delivered.
    void Take(QLocalSocket* socket, const std::shared_ptr<HandOverRequest>& request);
    /// Hands a whole request to the receivers and answers its start (\a
    /// socket, gone for a start that does not wait).
    void Deliver(QLocalSocket* socket, const HandOverRequest& request);

    std::unique_ptr<QLocalServer> m_server;
    QStringList m_report;
    uid_t m_ownerUid;
    bool m_refusing = false;
    bool m_holding = false;
    // Whole starts waiting while the program may end.
    std::vector<std::pair<QPointer<QLocalSocket>, std::shared_ptr<HandOverRequest>>> m_held;
};
