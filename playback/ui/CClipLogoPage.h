#pragma once
// The logo page: the picture file of the logo.

#include "playback/ui/CClipExportPage.h"

class CClipLogoPage : public CClipExportPage
{
public:
    static constexpr int IDD = 30756;
    explicit CClipLogoPage(CWndVideoClipExport* wnd);

protected:
    void LoadValues() override;

private:
    void OnChoose();

    QLineEdit* m_file;
};
