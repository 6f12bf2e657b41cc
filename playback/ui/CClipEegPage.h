#pragma once
// The EEG page: the clip's EEG scale and the trace names' font.

#include "playback/ui/CClipExportPage.h"

class QSlider;

class CClipEegPage : public CClipExportPage
{
public:
    static constexpr int IDD = 30757;
    static constexpr int kSliderMin = 50;
    static constexpr int kSliderMax = 200;
    explicit CClipEegPage(CWndVideoClipExport* wnd);

protected:
    void LoadValues() override;
    void StoreValues() override;

private:
    void OnScale();

    QLineEdit* m_scale;
    QSlider* m_slider;
};
