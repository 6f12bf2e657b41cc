#include "tools/vmtool/Commands.h"

int RenderDemoCommand(const QStringList&)
{
    return 0;
}
