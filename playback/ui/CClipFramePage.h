#pragma once
// The frame page: the clip's frame size, quality, frame rate and the blur.

#include "playback/ui/CClipExportPage.h"

class QComboBox;

class CClipFramePage : public CClipExportPage
{
public:
    static constexpr int IDD = 30759;
    explicit CClipFramePage(CWndVideoClipExport* wnd);

protected:
    void LoadValues() override;
    void StoreValues() override;

private:
    void OnWidth();
    void OnHeight();
    void OnQuality();
    void OnFps();

    QLineEdit* m_width;
    QLineEdit* m_height;
    QLineEdit* m_quality;
    QComboBox* m_fps;
    QCheckBox* m_blur;
};
