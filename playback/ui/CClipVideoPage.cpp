/*
 * Edits the picture's aspect and the sound's gain. The aspect is kept as the list's index, 0 to 2,
 * and stored as soon as it changes; the gain goes through SetAmpAudio and is read back into the
 * edit.
 */
#include "playback/ui/CClipVideoPage.h"

#include "core/strings/StringTable.h"
#include "playback/ClipExportStrings.h"
#include "playback/ui/CWndVideoClipExport.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>

using namespace ClipExportStrings;

CClipVideoPage::CClipVideoPage(CWndVideoClipExport* wnd) : CClipExportPage(wnd, ClipExportModel::kPageVideo, IDD)
{
    m_aspect = new QComboBox(this);
    m_aspect->setObjectName(IdName(3279));
    for (UINT i = 0; i < 3; ++i)
        m_aspect->addItem(LoadStr(IDS_FIRST_ASPECT + i));
    m_form->addRow(LoadStr(IDS_VIDEO_ASPECT), m_aspect);
    // Connected after the items are in: adding the first moves the index from -1 to 0, which would
    // overwrite the window's aspect.
    connect(m_aspect, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_pWnd->m_bVideoAspect = index;
    });
    m_amp = AddEdit(326, IDS_AMP_AUDIO, [this] { OnAmpAudio(); });
}

void CClipVideoPage::LoadValues()
{
    {
        const QSignalBlocker blocker(m_aspect);
        m_aspect->setCurrentIndex(std::clamp(m_pWnd->m_bVideoAspect, 0, 2));
    }
    m_amp->setText(QString::number(m_pWnd->m_nAmpAudio));
}

void CClipVideoPage::StoreValues()
{
    OnAmpAudio();
}

void CClipVideoPage::OnAmpAudio()
{
    m_pWnd->SetAmpAudio(TypedInt(m_amp));
    m_amp->setText(QString::number(m_pWnd->m_nAmpAudio));
}
