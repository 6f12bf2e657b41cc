#include "shell/ui/IntervalsSummaryWnd.h"

IntervalsSummaryWnd::IntervalsSummaryWnd(QWidget* owner) : CListToolWnd(QStringLiteral("IntervalsSummaryWnd"), QString(), nullptr, owner)
{
    // Nothing of a list window is made: no bars, no list, no placement.
    DropToolBar();
}
