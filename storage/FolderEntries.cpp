/*
 * Queues one folder sync under a key made from the absolute path, so different relative spellings
 * share it.
 */
#include "storage/FolderEntries.h"

#include "model/DurabilityNotice.h"
#include "platform/CFile.h"
#include "platform/DurableQueue.h"

#include <QDir>

void MakeFolderEntriesDurable(DurableQueue& queue, const QString& folder)
{
    const QString path = QDir(folder).absolutePath();
    queue.PostOnce("folder:" + path.toStdString(), [path] {
        if (!CFile::FlushFolder(path))
            TellFolderNotDurable(path);
    });
}
