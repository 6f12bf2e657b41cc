#pragma once
// The start title page: whether it is shown, its template, colours, font
// and how long it stays.

#include "playback/ui/CClipExportPage.h"

class QPlainTextEdit;

class CClipTitlePage : public CClipExportPage
{
public:
    static constexpr int IDD = 30752;
    explicit CClipTitlePage(CWndVideoClipExport* wnd);

protected:
    void LoadValues() override;
    void StoreValues() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTime();

    QPlainTextEdit* m_text;
    QLineEdit* m_time;
};
