#pragma once
// Brightness and contrast of a video window's picture: a modeless pop-up
// of its owner. Changes are reported to the owner with WM_VIDEO_ADJUSTED at
// most once per 100 ms tick, with the latest values; the owner reads
// m_Brightness and m_Contrast. It hides itself half a second after the
// focus left it and its children, and keeps its place in "VideoAdjustDlg".

#include "platform/WinTypes.h"

#include <QBasicTimer>
#include <QDialog>

class QPushButton;
class QSlider;

class CVideoAdjustDlg : public QDialog
{
public:
    static constexpr int kReportMs = 100;
    static constexpr int kHideMs = 500;
    static constexpr int kNeutral = 128;

    CVideoAdjustDlg();
    ~CVideoAdjustDlg() override;

    // Keeps the owner and makes the dialog, hidden, as its pop-up.
    bool Create(QWidget* owner);
    // Shows the dialog (non-zero) or hides it; what the owner wants.
    void Show(int show);
    // The owner's button: hides a shown dialog (the owner takes the focus
    // back), else shows it centred under \a button.
    void ToggleUnder(const QWidget& button);
    int IsShown() const { return m_shown; }
    bool IsHidePending() const { return m_hidePending != 0; }

    int m_Brightness = kNeutral;
    int m_Contrast = kNeutral;

    QSlider* BrightnessSlider() const { return m_brightnessSlider; }
    QSlider* ContrastSlider() const { return m_contrastSlider; }
    QPushButton* ResetButton() const { return m_reset; }

    void reject() override;

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnInitDialog();
    void OnReportTick();
    void OnReset();

    QWidget* m_owner = nullptr;
    int m_hidePending = 0;
    int m_shown = 0;
    int m_lastBrightness = kNeutral;
    int m_lastContrast = kNeutral;
    QBasicTimer m_reportTimer;
    QBasicTimer m_hideTimer;
    QSlider* m_brightnessSlider;
    QSlider* m_contrastSlider;
    QPushButton* m_reset;
};
