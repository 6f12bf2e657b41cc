/*
 * Finds a command's icon by using its id as a resource file name.
 */
#include "shell/ui/ToolbarPictures.h"

#include "shell/Pictures.h"

#include <QFile>

QIcon CommandIcon(UINT id)
{
    InitPictureResources();
    const QString path = QStringLiteral(":/pictures/toolbar/%1.svg").arg(id);
    return QFile::exists(path) ? QIcon(path) : QIcon();
}
