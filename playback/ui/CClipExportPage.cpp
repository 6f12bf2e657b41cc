/*
 * Gives the settings pages their common base: a factory, helpers that add one named and connected
 * control to the form, and two parsers for typed numbers. The overlay handlers ask the window for
 * the page's overlay at the moment of the click and do nothing if there is none. A change goes
 * straight into the overlay and is followed by a repaint of the preview.
 */
#include "playback/ui/CClipExportPage.h"

#include "core/drawing/CDC.h"
#include "core/strings/StringTable.h"
#include "core/ui/LogFontQt.h"
#include "playback/ClipExportStrings.h"
#include "playback/ui/CClipEegPage.h"
#include "playback/ui/CClipEventsPage.h"
#include "playback/ui/CClipFramePage.h"
#include "playback/ui/CClipIntervalsPage.h"
#include "playback/ui/CClipLogoPage.h"
#include "playback/ui/CClipTimePage.h"
#include "playback/ui/CClipTitlePage.h"
#include "playback/ui/CClipVideoPage.h"
#include "playback/ui/CWndVideoClipExport.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace ClipExportStrings;

CClipExportPage* CClipExportPage::Make(CWndVideoClipExport* wnd, int page)
{
    switch (page) {
    case ClipExportModel::kPageFrame:
        return new CClipFramePage(wnd);
    case ClipExportModel::kPageEeg:
        return new CClipEegPage(wnd);
    case ClipExportModel::kPageEvents:
        return new CClipEventsPage(wnd);
    case ClipExportModel::kPageIntervals:
        return new CClipIntervalsPage(wnd);
    case ClipExportModel::kPageLogo:
        return new CClipLogoPage(wnd);
    case ClipExportModel::kPageTitle:
        return new CClipTitlePage(wnd);
    case ClipExportModel::kPageTime:
        return new CClipTimePage(wnd);
    default:
        return new CClipVideoPage(wnd);
    }
}

CClipExportPage::CClipExportPage(CWndVideoClipExport* wnd, int page, int dialogId)
    : m_pWnd(wnd), m_form(new QFormLayout(this)), m_nPage(page), m_nDialogId(dialogId)
{
    // The title strings must have consecutive ids in page order: page 2 takes the id two above
    // IDS_FIRST_PAGE_TITLE. CTabPopupDlg::Create reads the title back as the tab's text.
    setWindowTitle(LoadStr(IDS_FIRST_PAGE_TITLE + UINT(page)));
    setObjectName(IdName(dialogId));
}

bool CClipExportPage::UpdateData(bool save)
{
    if (save)
        StoreValues();
    else
        LoadValues();
    return true;
}

CClipOverlay* CClipExportPage::Overlay() const
{
    return m_pWnd->OverlayOfPage(m_nPage);
}

void CClipExportPage::Invalidate()
{
    m_pWnd->InvalidateItem(ClipExportModel::kItemPreview);
}

QCheckBox* CClipExportPage::AddShowBox(int id, UINT textId)
{
    auto* box = new QCheckBox(LoadStr(textId), this);
    box->setObjectName(IdName(id));
    m_form->addRow(box);
    // clicked comes only from the user, not from setChecked, so LoadValues can set the box without
    // writing the overlay.
    connect(box, &QCheckBox::clicked, this, [this](bool on) {
        if (CClipOverlay* o = Overlay()) {
            o->m_bShow = on ? 1 : 0;
            Invalidate();
        }
    });
    return box;
}

QPushButton* CClipExportPage::AddButton(int id, UINT textId, std::function<void()> onClick)
{
    auto* button = new QPushButton(LoadStr(textId), this);
    button->setObjectName(IdName(id));
    m_form->addRow(button);
    connect(button, &QPushButton::clicked, this, std::move(onClick));
    return button;
}

QPushButton* CClipExportPage::AddColourButton(int id, UINT textId, bool background)
{
    return AddButton(id, textId, [this, background] {
        CClipOverlay* o = Overlay();
        if (!o)
            return;
        COLORREF& colour = background ? o->m_clrBack : o->m_clrText;
        // The choice is made on a copy, so a cancelled dialog leaves the overlay's colour as it
        // was.
        COLORREF chosen = colour;
        const auto& choose = m_pWnd->GetDialogs().chooseColour;
        bool ok = false;
        if (choose) {
            ok = choose(chosen, this);
        } else {
            const QColor c = QColorDialog::getColor(ToQColor(colour), this);
            // Qt returns an invalid colour when its dialog is cancelled.
            ok = c.isValid();
            if (ok)
                chosen = FromQColor(c);
        }
        if (ok) {
            colour = chosen;
            Invalidate();
        }
    });
}

QPushButton* CClipExportPage::AddFontButton(int id, std::function<void()> after)
{
    return AddButton(id, IDS_FONT, [this, after = std::move(after)] {
        CClipOverlay* o = Overlay();
        if (!o)
            return;
        LogFont font = o->m_lf;
        const auto& choose = m_pWnd->GetDialogs().chooseFont;
        bool ok = false;
        if (choose) {
            ok = choose(font, this);
        } else {
            const QFont chosen = QFontDialog::getFont(&ok, toQFont(font), this);
            if (ok)
                font = fromQFont(chosen);
        }
        if (!ok)
            return;
        o->m_lf = font;
        o->RecreateFont();
        o->m_bFitted = 0;
        // The hook runs when the new font is in place but before the repaint; the time and title
        // pages use it to refit their text.
        if (after)
            after();
        Invalidate();
    });
}

QLineEdit* CClipExportPage::AddEdit(int id, UINT labelId, std::function<void()> onDone)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(IdName(id));
    m_form->addRow(LoadStr(labelId), edit);
    connect(edit, &QLineEdit::editingFinished, this, std::move(onDone));
    return edit;
}

void CClipExportPage::AddOverlayControls(int showId, UINT showText, int colourId, int backId, int fontId,
                                         std::function<void()> afterFont)
{
    m_show = AddShowBox(showId, showText);
    AddColourButton(colourId, IDS_COLOUR, false);
    AddColourButton(backId, IDS_BACKGROUND, true);
    AddFontButton(fontId, std::move(afterFont));
}

void CClipExportPage::LoadValues()
{
    // m_show stays null on a page that never called AddOverlayControls. A page that has these
    // controls and overrides LoadValues must call this one too, or its box is not set.
    if (m_show && Overlay())
        m_show->setChecked(Overlay()->m_bShow != 0);
}

int TypedInt(const QLineEdit* edit)
{
    const double v = TypedNumber(edit->text());
    // Besides the NaN for unreadable text, this stops "inf" and "nan", which Qt parses as numbers.
    if (!std::isfinite(v))
        return 0;
    // A double outside int's range must not be cast, as the result is undefined, so it is clamped
    // first. The cast cuts toward zero: "12,9" gives 12 and "-12,9" gives -12.
    return int(std::clamp(v, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

double TypedNumber(const QString& text)
{
    QString t = text.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : std::numeric_limits<double>::quiet_NaN();
}
