/*
 * Keeps an edit and a slider on one value, the export window's m_eeg_mashtab. Either control
 * writes through SetEegMashtab and then shows the field as the window kept it. The slider's signal
 * is blocked whenever this code moves it, so that only the user's own move reaches its handler.
 */
#include "playback/ui/CClipEegPage.h"

#include "playback/ClipExportStrings.h"
#include "playback/ui/CWndVideoClipExport.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <QSlider>

using namespace ClipExportStrings;

CClipEegPage::CClipEegPage(CWndVideoClipExport* wnd) : CClipExportPage(wnd, ClipExportModel::kPageEeg, IDD)
{
    m_scale = AddEdit(325, IDS_EEG_SCALE, [this] { OnScale(); });
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(IdName(3041));
    m_slider->setRange(kSliderMin, kSliderMax);
    m_form->addRow(m_slider);
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        m_pWnd->SetEegMashtab(value);
        m_scale->setText(QString::number(m_pWnd->m_eeg_mashtab));
        Invalidate();
    });
    AddFontButton(3227);
}

void CClipEegPage::LoadValues()
{
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(m_pWnd->m_eeg_mashtab);
    m_scale->setText(QString::number(m_pWnd->m_eeg_mashtab));
}

void CClipEegPage::StoreValues()
{
    OnScale();
}

void CClipEegPage::OnScale()
{
    const int scale = std::clamp(TypedInt(m_scale), int(ClipExportModel::kMinEegScale),
                                 int(ClipExportModel::kMaxEegScale));
    {
        // The slider stops at 50 and 200, whatever the model's limits are. Unblocked, a typed
        // scale outside that span would come back through valueChanged as 50 or 200.
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(scale);
    }
    if (m_pWnd->SetEegMashtab(scale))
        Invalidate();
    m_scale->setText(QString::number(m_pWnd->m_eeg_mashtab));
}
