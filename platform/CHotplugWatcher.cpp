#include "platform/CHotplugWatcher.h"

#include <QDir>
#include <QFileSystemWatcher>

CHotplugWatcher::CHotplugWatcher(const QString& deviceFolder, QObject* parent)
    : QObject(parent), m_folder(deviceFolder), m_watcher(new QFileSystemWatcher(this))
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietMs);
    connect(&m_quiet, &QTimer::timeout, this, &CHotplugWatcher::OnQuiet);
    m_nodes = Nodes();
    m_bWatching = m_watcher->addPath(m_folder);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &CHotplugWatcher::OnFolderChanged);
}

CHotplugWatcher::~CHotplugWatcher() = default;

QSet<QString> CHotplugWatcher::Nodes() const
{
    const QStringList names = QDir(m_folder).entryList({QStringLiteral("hidraw*")}, QDir::System | QDir::Files
                                                                                         | QDir::Dirs | QDir::NoDotAndDotDot);
    return QSet<QString>(names.begin(), names.end());
}

void CHotplugWatcher::OnFolderChanged()
{
    // The folder changes for every terminal and socket too: only a change
    // of its HID nodes counts.
    m_quiet.start();
}

void CHotplugWatcher::OnQuiet()
{
    QSet<QString> nodes = Nodes();
    if (nodes == m_nodes)
        return;
    m_nodes = std::move(nodes);
    Q_EMIT devicesChanged();
}
