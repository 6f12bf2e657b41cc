/*
 * Finds compiled-in pictures by type and number and decodes picture files; the empty path of a
 * failed lookup can go straight to the reader, which refuses it.
 */
#include "core/drawing/PictureFiles.h"

#include <QFile>
#include <QImageReader>

QString FindPictureResource(const QString& type, UINT id)
{
    // The order settles which format wins when one number exists in several: .png, then .svg, then
    // .bmp.
    for (const char* extension : {".png", ".svg", ".bmp"}) {
        const QString path =
            QStringLiteral(":/res/%1/%2%3").arg(type).arg(id).arg(QLatin1String(extension));
        if (QFile::exists(path))
            return path;
    }
    return {};
}

bool ReadPicture(const QString& path, QImage& out)
{
    if (path.isEmpty())
        return false;
    QImageReader reader(path);
    QImage picture = reader.read();
    if (picture.isNull())
        return false;
    out = std::move(picture);
    return true;
}
