/*
 * Turns bursts of device changes into single devicesChanged signals. The constructor picks one
 * source, the monitor's descriptor if there is a monitor and a folder watch if not. Either source
 * only restarts a single-shot timer, and OnQuiet decides about the signal when that runs out.
 */
#include "platform/CHotplugWatcher.h"

#include "platform/HotplugMonitor.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QSocketNotifier>

CHotplugWatcher::CHotplugWatcher(const QString& deviceFolder, std::unique_ptr<HotplugMonitor> monitor,
                                 QObject* parent)
    : QObject(parent), m_folder(deviceFolder), m_monitor(std::move(monitor))
{
    // Each start begins the interval anew: changes at 0, 100 and 250 ms lead to one timeout at
    // about 550 ms.
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietMs);
    connect(&m_quiet, &QTimer::timeout, this, &CHotplugWatcher::OnQuiet);
    if (!m_monitor) {
        WatchFolder();
        return;
    }
    m_notifier = new QSocketNotifier(m_monitor->Descriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CHotplugWatcher::OnMonitorReadable);
    m_bWatching = true;
}

CHotplugWatcher::~CHotplugWatcher() = default;

QString CHotplugWatcher::Describe() const
{
    if (m_monitor)
        return m_monitor->Describe();
    if (m_bWatching)
        return QStringLiteral("a watch on %1").arg(m_folder);
    return QStringLiteral("nothing (%1 cannot be watched)").arg(m_folder);
}

void CHotplugWatcher::WatchFolder()
{
    m_watcher = new QFileSystemWatcher(this);
    // Listed before the watch begins, so a node that appears in between still differs from this
    // set at the next comparison.
    m_nodes = Nodes();
    m_bWatching = m_watcher->addPath(m_folder);
    // The folder changes for every terminal and socket too: only a change
    // of its HID nodes counts, once the folder is quiet.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_quiet.start(); });
}

QSet<QString> CHotplugWatcher::Nodes() const
{
    // Device nodes are neither regular files nor folders; QDir lists them only with the System
    // filter.
    const QStringList names = QDir(m_folder).entryList({QStringLiteral("hidraw*")}, QDir::System | QDir::Files
                                                                                         | QDir::Dirs | QDir::NoDotAndDotDot);
    return QSet<QString>(names.begin(), names.end());
}

void CHotplugWatcher::OnMonitorReadable()
{
    if (m_monitor->ReadChanges())
        m_quiet.start();
}

void CHotplugWatcher::OnQuiet()
{
    if (!m_monitor) {
        // A node that came and went within one burst leaves the set equal, and nothing is told.
        QSet<QString> nodes = Nodes();
        if (nodes == m_nodes)
            return;
        m_nodes = std::move(nodes);
    }
    Q_EMIT devicesChanged();
}
