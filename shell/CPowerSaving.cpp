/*
 * Holds off the screen saver and sleep while at least one caller needs it. CPowerSaving counts the
 * callers and passes just the first stop and the last release to its backend.
 * CScreenSaverInhibitor makes the D-Bus calls without blocking; its state goes from Idle through
 * Requesting to Held, and m_wanted keeps the latest wish while an answer is on its way.
 */
#include "shell/CPowerSaving.h"

#include "core/log/CLogFile.h"
#include "core/strings/StringTable.h"
#include "shell/ShellStrings.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

QDBusMessage call(const QString& method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

} // namespace

CScreenSaverInhibitor::CScreenSaverInhibitor(const QString& applicationName, QObject* parent)
    : QObject(parent), m_application(applicationName)
{
}

CScreenSaverInhibitor::CScreenSaverInhibitor(const QString& applicationName, const QDBusConnection& bus,
                                             QObject* parent)
    : QObject(parent), m_application(applicationName), m_bus(bus)
{
}

CScreenSaverInhibitor::~CScreenSaverInhibitor()
{
    // The service also forgets the inhibits of a client that left the bus.
    if (m_state == Held)
        SendUninhibit(m_cookie);
}

bool CScreenSaverInhibitor::HaveBus()
{
    // A bus given to the constructor is kept; otherwise the session bus is fetched at the first
    // need.
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    if (m_bus->isConnected())
        return true;
    if (!m_toldNoBus) {
        m_toldNoBus = true;
        MainLog().Printf("No session bus: the screen saver and sleep cannot be held off\n");
    }
    return false;
}

// Needs no bus check: a cookie exists just after an Inhibit that went through HaveBus. The answer
// is not waited for.
void CScreenSaverInhibitor::SendUninhibit(uint cookie)
{
    QDBusMessage message = call(QStringLiteral("UnInhibit"));
    message << cookie;
    m_bus->asyncCall(message);
}

void CScreenSaverInhibitor::Inhibit(const QString& reason)
{
    // Set before the early return, so that an Inhibit during a pending request takes back an
    // Uninhibit made since.
    m_wanted = true;
    if (m_state != Idle || !HaveBus())
        return;
    QDBusMessage message = call(QStringLiteral("Inhibit"));
    message << m_application << reason;
    m_state = Requesting;
    // The watcher is a child of this object, so destroying the object drops the pending answer
    // too.
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            // Nothing is retried here; back in Idle, the next Inhibit may ask again.
            m_state = Idle;
            MainLog().Printf("Screen saver inhibit refused: %s\n", qPrintable(reply.error().message()));
            return;
        }
        m_cookie = reply.value();
        m_state = Held;
        // Comes after the state is set to Held, since Uninhibit sends nothing in any other state.
        if (!m_wanted)
            Uninhibit();
    });
}

void CScreenSaverInhibitor::Uninhibit()
{
    m_wanted = false;
    if (m_state != Held)
        return; // a request on its way is let go when its answer comes
    m_state = Idle;
    SendUninhibit(m_cookie);
}

CPowerSaving::CPowerSaving(std::unique_ptr<CPowerInhibitor> backend) : m_backend(std::move(backend)) {}

CPowerSaving::~CPowerSaving() = default;

// Calls nest: stop, stop, allow, allow take the count through 1, 2, 1 and 0, and the backend hears
// of the first and the last.
void CPowerSaving::AllowPowerSaving(bool allow)
{
    if (!allow) {
        // The count is tested first, so it moves even without a backend.
        if (m_count++ == 0 && m_backend)
            m_backend->Inhibit(LoadStr(IDS_INHIBIT_REASON));
        return;
    }
    // A surplus call is logged and dropped. A count below 0 would keep the next stop from being
    // seen as the first.
    if (m_count == 0) {
        MainLog().Printf("Power saving allowed more often than it was stopped\n");
        return;
    }
    if (--m_count == 0 && m_backend)
        m_backend->Uninhibit();
}
