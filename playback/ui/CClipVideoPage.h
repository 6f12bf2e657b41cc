#pragma once
// The video page: the picture's aspect and the gain of the clip's sound.

#include "playback/ui/CClipExportPage.h"

class QComboBox;

class CClipVideoPage : public CClipExportPage
{
public:
    static constexpr int IDD = 30758;
    explicit CClipVideoPage(CWndVideoClipExport* wnd);

protected:
    void LoadValues() override;
    void StoreValues() override;

private:
    void OnAmpAudio();

    QComboBox* m_aspect;
    QLineEdit* m_amp;
};
