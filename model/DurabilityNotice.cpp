/*
 * Hands durability messages over to the thread of the application object, which shows them through
 * the application services.
 */
#include "model/DurabilityNotice.h"

#include "core/log/CLogFile.h"
#include "core/strings/ResFormat.h"
#include "model/AppServices.h"

#include <QCoreApplication>
#include <QDir>

void TellDurability(const QString& text, bool lasting)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    // Queued, so the call returns at once and the notice runs later from the event loop; the text
    // is captured by value because the caller's string may be gone by then.
    QMetaObject::invokeMethod(
        application,
        [text, lasting] {
            if (AppServices* app = GetAppServices())
                app->ShowDurabilityNotice(text, lasting);
        },
        Qt::QueuedConnection);
}

void TellFolderNotDurable(const QString& folder)
{
    MainLog().Printf("%s: the entries of the files in it could not be made durable: a power cut may lose those "
                     "files\n",
                     folder.toUtf8().constData());
    TellDurability(FormatResString(IDS_FOLDER_NOT_DURABLE, QDir::toNativeSeparators(folder)), false);
}
