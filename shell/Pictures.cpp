#include "shell/Pictures.h"

#include <QtCore/qglobal.h>

void InitPictureResources()
{
    // The pictures sit in a static library: without this call the linker
    // would drop them.
    Q_INIT_RESOURCE(pictures);
}
