/*
 * Hands a URL to xdg-open as a detached process, or to Qt's desktop services if xdg-open is not
 * found.
 */
#include "core/ui/OpenUrl.h"

#include "platform/ChildProcess.h"

#include <QDesktopServices>
#include <QStandardPaths>
#include <QUrl>

bool OpenUrl(const QUrl& url)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(url);
    return ChildProcess::StartDetached(opener, {QString::fromUtf8(url.toEncoded())});
}
