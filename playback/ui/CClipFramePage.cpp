/*
 * Edits the frame's width, height, quality, rate and blur in the export window. The handlers of
 * the typed values pass them to a setter and then show the window's field again, so a value the
 * setter altered is seen at once. StoreValues runs these same handlers, which takes an edit that
 * still has the focus.
 */
#include "playback/ui/CClipFramePage.h"

#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "playback/ClipExportStrings.h"
#include "playback/ui/CWndVideoClipExport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

#include <cmath>

using namespace ClipExportStrings;

CClipFramePage::CClipFramePage(CWndVideoClipExport* wnd) : CClipExportPage(wnd, ClipExportModel::kPageFrame, IDD)
{
    m_width = AddEdit(3287, IDS_FRAME_WIDTH, [this] { OnWidth(); });
    m_height = AddEdit(3288, IDS_FRAME_HEIGHT, [this] { OnHeight(); });
    m_quality = AddEdit(3247, IDS_QUALITY, [this] { OnQuality(); });
    m_fps = new QComboBox(this);
    m_fps->setObjectName(IdName(3289));
    m_fps->setEditable(true);
    m_fps->setInsertPolicy(QComboBox::NoInsert);
    m_fps->addItems({QStringLiteral("25"), QStringLiteral("30"), QStringLiteral("50"), QStringLiteral("60"),
                     QStringLiteral("75")});
    m_form->addRow(LoadStr(IDS_FPS), m_fps);
    // editingFinished covers a typed rate and activated a pick from the list. setEditText emits
    // neither, so showing a rate does not write it back.
    connect(m_fps->lineEdit(), &QLineEdit::editingFinished, this, [this] { OnFps(); });
    connect(m_fps, &QComboBox::activated, this, [this] { OnFps(); });
    m_blur = new QCheckBox(LoadStr(IDS_BLUR), this);
    m_blur->setObjectName(IdName(3282));
    m_form->addRow(m_blur);
    connect(m_blur, &QCheckBox::clicked, this, [this](bool on) {
        m_pWnd->m_bBlur = on ? 1 : 0;
        Invalidate();
    });
}

void CClipFramePage::LoadValues()
{
    m_width->setText(QString::number(m_pWnd->m_FrameSize.cx));
    m_height->setText(QString::number(m_pWnd->m_FrameSize.cy));
    m_quality->setText(QString::number(m_pWnd->m_Quality));
    // A rate of 0 is shown as the list's first entry, so the box reads 25 while the field still
    // holds 0.
    m_fps->setEditText(m_pWnd->m_FPS == 0.0 ? m_fps->itemText(0) : FormatSignificant(m_pWnd->m_FPS, 3));
    m_blur->setChecked(m_pWnd->m_bBlur != 0);
}

void CClipFramePage::StoreValues()
{
    OnWidth();
    OnHeight();
    OnQuality();
    OnFps();
}

void CClipFramePage::OnWidth()
{
    m_pWnd->SetFrameWidth(TypedInt(m_width));
    m_width->setText(QString::number(m_pWnd->m_FrameSize.cx));
}

void CClipFramePage::OnHeight()
{
    m_pWnd->SetFrameHeight(TypedInt(m_height));
    m_height->setText(QString::number(m_pWnd->m_FrameSize.cy));
}

void CClipFramePage::OnQuality()
{
    m_pWnd->SetQuality(TypedInt(m_quality));
    m_quality->setText(QString::number(m_pWnd->m_Quality));
}

void CClipFramePage::OnFps()
{
    const double typed = TypedNumber(m_fps->currentText());
    // Text that is no number is passed on as 0. A NaN would be unequal to everything, so the test
    // for 0 below would miss it.
    m_pWnd->SetFps(std::isfinite(typed) ? typed : 0.0);
    m_fps->setEditText(m_pWnd->m_FPS == 0.0 ? m_fps->itemText(0) : FormatSignificant(m_pWnd->m_FPS, 3));
}
