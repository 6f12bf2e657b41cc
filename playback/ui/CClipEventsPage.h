#pragma once
// The events page: whether the event title is shown, its colours and font.

#include "playback/ui/CClipExportPage.h"

class CClipEventsPage : public CClipExportPage
{
public:
    static constexpr int IDD = 30754;
    explicit CClipEventsPage(CWndVideoClipExport* wnd);
};
