#pragma once
// The player's speed control: two thumbs over seven speed stops. Thumb 1
// (above the track) shows the speed in effect, thumb 2 (below) the speed
// chosen; thumb 2 never stops at 0. While a thumb is dragged its value
// shows in a tip above it, and the parent is told with WM_SLIDER_CHANGED:
// wParam 1 or 2 when the dragged thumb's value changes, 0x100 + the
// pressed part (0 none) when the button is released.

#include "core/drawing/CMaskedBitmap.h"
#include "platform/WinTypes.h"

#include <QWidget>

#include <array>

class CTipWnd;

class SpeedSlider : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kStops = 7;
    static constexpr std::array<double, kStops> kStopValues{0.0, 0.25, 0.5, 0.75, 1.0, 1.5, 2.0};
    // Parts of the slider.
    static constexpr int kTrack = 0;
    static constexpr int kThumb1 = 1;
    static constexpr int kThumb2 = 2;
    // The pictures of the thumbs.
    static constexpr UINT kThumb1Bitmap = 347;
    static constexpr UINT kThumb2Bitmap = 31008;

    explicit SpeedSlider(QWidget* parent = nullptr);

    // Places the slider in \a parent (which is told of changes) as child \a id.
    bool Create(const QRect& rect, QWidget* parent, int id);
    // Sets thumb 1 or 2 (other numbers do nothing). A value that is not
    // one of the stops shows at the track's left end.
    void SetValue(double value, int thumb);
    // The value of thumb 1 or 2, else 0.
    double GetValue(int thumb) const;
    // The track, a thumb, or an empty rectangle for any other part.
    QRect GetPartRect(int part) const;
    int GetPressedPart() const { return m_pressed; }
    CTipWnd* GetTip() const { return m_tip; }

    // The x of each stop along the track, shared by all speed sliders and
    // worked out again whenever one of them is resized.
    static const std::array<int, kStops>& StopPositions();

Q_SIGNALS:
    // Emitted with each message posted to the parent.
    void Notified(int message, int wParam);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void LoadThumbs();
    void Notify(int wParam);
    int TrackWidth() const;

    CMaskedBitmap m_thumb1;
    CMaskedBitmap m_thumb1Pressed;
    CMaskedBitmap m_thumb2;
    CMaskedBitmap m_thumb2Pressed;
    CTipWnd* m_tip;
    double m_value1 = 1.0;
    double m_value2 = 1.0;
    int m_pressed = 0;
};
