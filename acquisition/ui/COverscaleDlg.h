#pragma once
// The overscale indicator: while the recorder runs it asks the driver every
// 400 ms which channels went over scale or lost contact. When some did, it
// pops up over the main window (without taking the focus) with the head
// and the flagged electrodes blinking red, its caption blinking "Overscale"
// and, when "BeepsOnOverscale" is set, a beep every other poll; at the
// first poll that finds none it hides.

#include "core/drawing/CDibDC.h"
#include "storage/OverscaleIndicator.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <mutex>
#include <vector>

class COverscaleDlg : public QDialog, public OverscaleIndicator
{
    Q_OBJECT
public:
    enum { IDD = 30749, IDC_HEAD = 1006 };
    static constexpr int kTimerMs = 400;
    /// Electrodes the window shows at most.
    static constexpr int kMaxElectrodes = 128;
    /// The fills of a flagged electrode, blinking.
    static constexpr COLORREF kBright = RGB(255, 0, 0);
    static constexpr COLORREF kDark = RGB(128, 0, 0);
    static constexpr COLORREF kGood = RGB(0, 255, 0);
    static constexpr COLORREF kUnused = RGB(192, 192, 192);

    /// \a owner is the main window it centres over; the window is its own
    /// (the recorder owns it) and stays hidden until a channel is flagged.
    explicit COverscaleDlg(QWidget* owner);
    ~COverscaleDlg() override;

    // OverscaleIndicator
    void Create() override;
    void Destroy() override;

    /// The 400 ms poll.
    void OnTimer();
    bool IsPolling() const { return m_timer.isActive(); }

    /// Per electrode of the hookup, non-zero when it was flagged at the
    /// last poll. Any thread.
    std::vector<int> GetOverscaleFlags() const;

    CRect GetHeadFrame() const;
    const std::vector<CPoint>& GetPlaces() const { return m_places; }

    void SetBeeper(std::function<void()> beep) { m_beep = std::move(beep); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Electrode {
        QString name;
        bool connector = false;
        bool unused = false; // a channel not in use
    };

    // Takes the hookup, places its electrodes, sizes the window the first
    // time, and shows it; false without a hookup.
    bool LayOutAndShow();

    QPointer<QWidget> m_pOwner;
    QWidget* m_pHead = nullptr;
    CDibDC m_dc;
    QTimer m_timer;
    std::vector<Electrode> m_electrodes;
    std::vector<CPoint> m_places;
    std::vector<int> m_mask; // as the driver gave it
    int m_nSummary = 0;
    int m_nBlink = 0;
    int m_nPace = 0;
    bool m_bFirstLayout = true;

    mutable std::mutex m_flagsLock;
    std::vector<int> m_flags; // per electrode, for other threads

    std::function<void()> m_beep;
};
