/*
 * Edits the start title's text and time beside the shared overlay controls. The text box has no
 * signal for the end of editing, so an event filter takes its text when the focus leaves; the time
 * goes through OnTime. StoreValues takes both without waiting for that.
 */
#include "playback/ui/CClipTitlePage.h"

#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "playback/ClipExportStrings.h"
#include "playback/ui/CWndVideoClipExport.h"

#include <QEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cmath>

using namespace ClipExportStrings;

CClipTitlePage::CClipTitlePage(CWndVideoClipExport* wnd) : CClipExportPage(wnd, ClipExportModel::kPageTitle, IDD)
{
    AddOverlayControls(4001, IDS_SHOW_START_TITLE, 3276, 3275, 3222, [this] {
        if (CClipOverlay* o = Overlay())
            o->FitText();
    });
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(IdName(324));
    // Room for three lines and 10 pixels more: a line spacing of 16 gives 58.
    m_text->setFixedHeight(m_text->fontMetrics().lineSpacing() * 3 + 10);
    m_text->installEventFilter(this);
    m_form->addRow(LoadStr(IDS_TITLE_TEXT), m_text);
    m_time = AddEdit(327, IDS_START_TITLE_TIME, [this] { OnTime(); });
}

void CClipTitlePage::LoadValues()
{
    CClipExportPage::LoadValues();
    m_text->setPlainText(m_pWnd->m_strStartTitleText);
    m_time->setText(FormatSignificant(m_pWnd->m_dStartTitleTime, 3));
}

void CClipTitlePage::StoreValues()
{
    m_pWnd->SetStartTitleText(m_text->toPlainText());
    OnTime();
}

bool CClipTitlePage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_text && event->type() == QEvent::FocusOut) {
        m_pWnd->SetStartTitleText(m_text->toPlainText());
        Invalidate();
    }
    // The event is passed on, so the text box still handles its own loss of focus.
    return CClipExportPage::eventFilter(watched, event);
}

void CClipTitlePage::OnTime()
{
    const double typed = TypedNumber(m_time->text());
    // Text that is no number counts as 0.
    m_pWnd->SetStartTitleTime(std::isfinite(typed) ? typed : 0.0);
    m_time->setText(FormatSignificant(m_pWnd->m_dStartTitleTime, 3));
}
