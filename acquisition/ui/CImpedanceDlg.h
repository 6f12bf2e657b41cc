#pragma once
// The impedance check: a tool window over the main window with the head and
// one circle per electrode of the driver's hookup, coloured by its
// impedance, with the value above it. While it is open the driver measures
// impedances; every 100 ms the window asks whether new values came, and
// then repaints (and beeps while an electrode is red, when so set).
//
// The window holds a reference to the driver it opened on and a copy of its
// electrodes, so a driver that goes (an unplugged amplifier) or rebuilds
// its hookup never leaves it reading freed memory; when the application's
// driver changes it closes, switching the measurement off on its own
// driver. Values read are a copy of at most as many as the driver keeps,
// made when a measurement completed; other threads read that copy.

#include "acquisition/CDrvPtr.h"
#include "acquisition/ImpedanceLook.h"
#include "acquisition/ImpedanceReadings.h"
#include "core/drawing/CDibDC.h"
#include "platform/WinTypes.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPushButton;
class QSpacerItem;

class CImpedanceDlg : public QDialog
{
    Q_OBJECT
public:
    enum { IDD = 207, IDC_HEAD = 1006, IDC_SETTINGS = 3286 };
    static constexpr int kTimerId = 109;
    static constexpr int kTimerMs = 100;
    /// Electrodes the window shows at most.
    static constexpr int kMaxElectrodes = 128;

    /// \a mainWindow owns the window; its keys go there.
    explicit CImpedanceDlg(QWidget* mainWindow);
    ~CImpedanceDlg() override;

    /// Opens the window on the application's driver: 1 on success; 0
    /// without a driver or a hookup, or after telling the user that no
    /// device is ready (2657) or the hookup is empty (2658).
    int Show();
    /// Closes the window: the driver stops measuring, the position is kept.
    void Close();
    bool IsOpen() const { return m_bOpen; }
    /// True while open, with the seconds since it opened; false, with the
    /// seconds since it closed (or since the tick counter's zero).
    bool GetElapsedSeconds(int& seconds) const;

    /// Measurements completed since the program started.
    int GetMeasurementCount() const { return m_readings->GetMeasurementCount(); }
    /// The latest values, one per electrode in hookup order; empty before
    /// the first measurement of this check. Any thread.
    std::optional<std::vector<double>> GetValues() const { return m_readings->GetLatest(); }
    /// The same for readers that outlive the window (the HTTP server).
    std::shared_ptr<const ImpedanceSource> GetReadings() const { return m_readings; }

    /// The 100 ms timer.
    void OnTimer();
    /// Runs the settings dialog; on OK the settings are stored.
    void OnSettings();

    /// The places of the electrodes shown, percent of the head frame.
    const std::vector<CPoint>& GetPlaces() const { return m_places; }
    CRect GetHeadFrame() const;
    /// The window's top-left relative to the main window when it last
    /// closed; (0, 0) when it lay outside.
    QPoint GetSavedPosition() const { return m_savedPos; }

    // Services the tests and the application replace.
    void SetBeeper(std::function<void()> beep) { m_beep = std::move(beep); }
    /// Milliseconds of a monotonic clock.
    void SetTickSource(std::function<qint64()> tick) { m_tick = std::move(tick); }
    /// Where the settings come from and go to; the profile by default.
    void SetSettingsAccess(std::function<ImpedanceSettings()> get, std::function<void(const ImpedanceSettings&)> set);
    /// The dialog that edits the settings; false when cancelled. By default
    /// the modal settings dialog.
    void SetSettingsEditor(std::function<bool(ImpedanceSettings&)> edit) { m_edit = std::move(edit); }

    void reject() override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Electrode {
        QString name;
        bool connector = false;
    };

    ImpedanceSettings Settings() const;
    qint64 Tick() const { return m_tick(); }

    CDibDC m_dc;
    QWidget* m_pHead = nullptr;
    QSpacerItem* m_pBelow = nullptr;
    QPushButton* m_pSettings = nullptr;
    QTimer m_timer;

    CDrvPtr m_driver;                          // the driver measuring, while open
    const ImpedanceValue* m_pValues = nullptr; // the driver's, while open
    int m_nValues = 0;                         // of them, that the window reads
    std::vector<Electrode> m_electrodes;       // copied at Show
    std::vector<CPoint> m_places;
    std::optional<std::vector<double>> m_shown; // the values drawn
    std::shared_ptr<ImpedanceReadings> m_readings = std::make_shared<ImpedanceReadings>();
    ImpedanceBeepPacer m_pacer;

    QPoint m_savedPos;
    bool m_bOpen = false;
    qint64 m_openedAt = 0;
    qint64 m_closedAt = 0;

    std::function<void()> m_beep;
    std::function<qint64()> m_tick;
    std::function<ImpedanceSettings()> m_getSettings;
    std::function<void(const ImpedanceSettings&)> m_setSettings;
    std::function<bool(ImpedanceSettings&)> m_edit;
};
