#pragma once
// The time page: whether the time is shown, with or without the date, its
// colours and font.

#include "playback/ui/CClipExportPage.h"

class QRadioButton;

class CClipTimePage : public CClipExportPage
{
public:
    static constexpr int IDD = 370;
    explicit CClipTimePage(CWndVideoClipExport* wnd);

protected:
    void LoadValues() override;

private:
    QRadioButton* m_timeOnly;
    QRadioButton* m_withDate;
};
