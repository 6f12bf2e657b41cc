#include "storage/ui/StoragePictures.h"

#include <QFile>

// The pictures sit in a static library: without this call the linker would
// drop them. (Outside any namespace, as the resource's symbol is global.)
static void InitStoragePictures()
{
    Q_INIT_RESOURCE(pictures);
}

QIcon StoragePicture(const QString& path)
{
    InitStoragePictures();
    const QString resource = QStringLiteral(":/pictures/") + path;
    return QFile::exists(resource) ? QIcon(resource) : QIcon();
}
