/*
 * Builds its page from the shared overlay controls alone; loading and change handling come from
 * the base class.
 */
#include "playback/ui/CClipEventsPage.h"

#include "playback/ClipExportStrings.h"
#include "playback/ui/CWndVideoClipExport.h"

using namespace ClipExportStrings;

CClipEventsPage::CClipEventsPage(CWndVideoClipExport* wnd) : CClipExportPage(wnd, ClipExportModel::kPageEvents, IDD)
{
    AddOverlayControls(4003, IDS_SHOW_EVENTS, 3225, 3031, 3226);
}
