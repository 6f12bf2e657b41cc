#include "shell/ui/EventsSummaryWnd.h"

EventsSummaryWnd::EventsSummaryWnd(QWidget* owner) : CListToolWnd(QStringLiteral("EventsSummaryWnd"), QString(), nullptr, owner)
{
    // Nothing of a list window is made: no bars, no list, no placement.
    DropToolBar();
}
