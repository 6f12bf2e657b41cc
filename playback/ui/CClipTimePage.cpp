/*
 * Adds a choice of time alone or time with date to the shared overlay controls. A click stores 0
 * or 1 in m_nTimeFormat and clears the time overlay's m_bFitted before the repaint, since the text
 * changes its length.
 */
#include "playback/ui/CClipTimePage.h"

#include "core/strings/StringTable.h"
#include "playback/ClipExportStrings.h"
#include "playback/ui/CWndVideoClipExport.h"

#include <QFormLayout>
#include <QRadioButton>

using namespace ClipExportStrings;

CClipTimePage::CClipTimePage(CWndVideoClipExport* wnd) : CClipExportPage(wnd, ClipExportModel::kPageTime, IDD)
{
    AddOverlayControls(4002, IDS_SHOW_TIME, 3223, 3030, 3224, [this] {
        if (CClipOverlay* o = Overlay())
            o->FitText();
    });
    m_timeOnly = new QRadioButton(LoadStr(IDS_TIME_ONLY), this);
    m_timeOnly->setObjectName(IdName(2748));
    m_withDate = new QRadioButton(LoadStr(IDS_TIME_AND_DATE), this);
    m_withDate->setObjectName(IdName(2749));
    m_form->addRow(m_timeOnly);
    m_form->addRow(m_withDate);
    // Both buttons have the page as parent, so Qt keeps them exclusive and m_withDate alone tells
    // the choice.
    for (QRadioButton* radio : {m_timeOnly, m_withDate}) {
        connect(radio, &QRadioButton::clicked, this, [this] {
            m_pWnd->m_nTimeFormat = m_withDate->isChecked() ? 1 : 0;
            m_pWnd->m_ovTime.m_bFitted = 0;
            Invalidate();
        });
    }
}

void CClipTimePage::LoadValues()
{
    CClipExportPage::LoadValues();
    (m_pWnd->m_nTimeFormat ? m_withDate : m_timeOnly)->setChecked(true);
}
