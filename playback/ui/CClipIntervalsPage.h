#pragma once
// The intervals page: whether the interval title is shown, its colours and font.

#include "playback/ui/CClipExportPage.h"

class CClipIntervalsPage : public CClipExportPage
{
public:
    static constexpr int IDD = 30755;
    explicit CClipIntervalsPage(CWndVideoClipExport* wnd);
};
