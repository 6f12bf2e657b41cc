/*
 * Builds its page from the shared overlay controls alone; loading and change handling come from
 * the base class.
 */
#include "playback/ui/CClipIntervalsPage.h"

#include "playback/ClipExportStrings.h"
#include "playback/ui/CWndVideoClipExport.h"

using namespace ClipExportStrings;

CClipIntervalsPage::CClipIntervalsPage(CWndVideoClipExport* wnd) : CClipExportPage(wnd, ClipExportModel::kPageIntervals, IDD)
{
    AddOverlayControls(4004, IDS_SHOW_INTERVAL, 1011, 3292, 3293);
}
