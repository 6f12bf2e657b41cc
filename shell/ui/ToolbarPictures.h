#pragma once
// The toolbar pictures, one per command (":/pictures/toolbar/<id>.svg").

#include "platform/WinTypes.h"

#include <QIcon>

/// The picture of command \a id; an empty icon when it has none.
QIcon CommandIcon(UINT id);
