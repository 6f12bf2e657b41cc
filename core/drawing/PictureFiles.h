#pragma once
// Reading pictures from files and from the program's compiled-in
// resources, which live at ":/res/<type>/<id>.<png|svg|bmp>".

#include "platform/WinTypes.h"

#include <QImage>
#include <QString>

// The path of a resource picture of that type ("BITMAP", "EMF") and number,
// or an empty text when the program holds none.
QString FindPictureResource(const QString& type, UINT id);

// Reads a picture through Qt's image readers; false, with out unchanged,
// when the file is missing or holds no picture they can read.
bool ReadPicture(const QString& path, QImage& out);
