/*
 * Loads cursors and icons from the built-in pictures by number, with a standard cursor or an empty
 * icon as the fallback.
 */
#include "shell/ui/ListPictures.h"

#include "shell/Pictures.h"

#include <QFile>
#include <QPixmap>

QCursor ListCursor(ListCursorKind kind)
{
    InitPictureResources();
    // The enumerator's value is the file name: Drag reads "310.svg".
    const QString path = QStringLiteral(":/pictures/cursors/%1.svg").arg(int(kind));
    const QPixmap picture(path);
    if (picture.isNull())
        return QCursor(kind == ListCursorKind::Drag ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
    // The arrow's tip is the hot spot.
    return QCursor(picture, 0, 0);
}

QIcon ListIcon(UINT id)
{
    InitPictureResources();
    const QString path = QStringLiteral(":/pictures/list/%1.svg").arg(id);
    // Tested first because an icon built from a missing path need not be null.
    return QFile::exists(path) ? QIcon(path) : QIcon();
}
