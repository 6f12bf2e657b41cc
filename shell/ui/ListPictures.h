#pragma once
// The list windows' own pictures: the cursors of dragging a row and the
// montage list's row pictures.

#include "platform/WinTypes.h"

#include <QCursor>
#include <QIcon>

enum class ListCursorKind { Drag = 310, NoDrop = 130 };

/// The cursor of dragging a row: where it may land, or where nothing takes
/// it.
QCursor ListCursor(ListCursorKind kind);
/// A list's row picture ":/pictures/list/<id>.svg"; empty when none.
QIcon ListIcon(UINT id);
