/*
 * Asks the file manager over the session bus to show the files, and opens their folders instead if
 * there is no bus or the call fails. The call is asynchronous, so the function returns before the
 * outcome is known.
 */
#include "core/ui/ShowInFileManager.h"

#include "core/ui/OpenUrl.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QUrl>

void ShowInFileManager(const QStringList& paths, QObject* context)
{
    QStringList uris;
    for (const QString& path : paths)
        uris << QUrl::fromLocalFile(path).toString();
    // Captures the paths by value because it may run from the reply handler, after the caller's
    // list is gone.
    const auto openFolders = [paths] {
        for (const QString& path : paths)
            OpenUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolders();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << uris << QString();
    // No answer within 5000 ms counts as an error and so opens the folders.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), context);
    // With \a context as receiver, the handler cannot run once that object is destroyed.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, openFolders] {
        if (watcher->isError())
            openFolders();
        watcher->deleteLater();
    });
}
