#pragma once
// Tells when HID devices come or go: a watch on the device-node folder for
// "hidraw" nodes that appear or vanish. A burst of changes (a device with
// several interfaces) is told once, after the folder has been quiet for a
// moment.

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

class QFileSystemWatcher;

class CHotplugWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr int kQuietMs = 300;

    explicit CHotplugWatcher(const QString& deviceFolder = QStringLiteral("/dev"), QObject* parent = nullptr);
    ~CHotplugWatcher() override;

    /// False when the folder cannot be watched; nothing is told then.
    bool IsWatching() const { return m_bWatching; }

Q_SIGNALS:
    /// A HID device arrived or left.
    void devicesChanged();

private:
    void OnFolderChanged();
    void OnQuiet();
    QSet<QString> Nodes() const;

    QString m_folder;
    QFileSystemWatcher* m_watcher;
    QTimer m_quiet;
    QSet<QString> m_nodes;
    bool m_bWatching = false;
};
