#pragma once
// The pictures of the storage windows, from the program's resources.

#include <QIcon>
#include <QString>

/// The picture ":/pictures/<path>"; an empty icon when there is none.
QIcon StoragePicture(const QString& path);
