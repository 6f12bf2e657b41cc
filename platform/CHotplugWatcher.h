#pragma once
// Tells when HID devices come or go: through a hot-plug monitor (udev's)
// where there is one, else through a watch on the device-node folder for
// "hidraw" nodes that appear or vanish. A burst of changes (a device with
// several interfaces) is told once, after a quiet moment.

#include "platform/HotplugMonitor.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>

class QFileSystemWatcher;
class QSocketNotifier;

class CHotplugWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr int kQuietMs = 300;

    /// Watches \a deviceFolder when \a monitor is null.
    explicit CHotplugWatcher(const QString& deviceFolder = QStringLiteral("/dev"),
                             std::unique_ptr<HotplugMonitor> monitor = {}, QObject* parent = nullptr);
    ~CHotplugWatcher() override;

    /// False when neither a monitor nor the folder can tell anything.
    bool IsWatching() const { return m_bWatching; }
    /// What tells of changes, for the log.
    QString Describe() const;

Q_SIGNALS:
    /// A HID device arrived or left.
    void devicesChanged();

private:
    void WatchFolder();
    void OnMonitorReadable();
    void OnQuiet();
    QSet<QString> Nodes() const;

    QString m_folder;
    std::unique_ptr<HotplugMonitor> m_monitor;
    QSocketNotifier* m_notifier = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer m_quiet;
    QSet<QString> m_nodes;
    bool m_bWatching = false;
};
