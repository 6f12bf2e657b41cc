#pragma once
// The small window a trace view shows while it waits for the acquisition
// device: what the driver is doing, a beep every two seconds when so set,
// Cancel to give up. As soon as the device is ready it wakes its view with
// WM_DRV_NEWDATA; the view then starts and hides it. It never activates
// itself and never closes on its own: Cancel only asks the view to stop.

#include "platform/WinTypes.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>

class QLabel;
class QPushButton;

class CNoDeviceDlg : public QDialog
{
    Q_OBJECT
public:
    enum { IDD = 275, IDC_STATE = 3238, IDCANCEL_BUTTON = 2 };
    enum { kStateTimer = 1, kBeepTimer = 2 };
    static constexpr int kStateMs = 500;
    static constexpr int kBeepMs = 2000;

    explicit CNoDeviceDlg(QWidget* view);

    /// Keeps \a view as the owner its messages go to; the window stays
    /// hidden.
    void Create(QObject* view);
    /// Non-zero: shows the window without activating it and starts its
    /// timers (the beep only when "BeepsOnDisconnect"); zero: hides it and
    /// stops them.
    void Show(int flag);

    /// What a timer does when it fires.
    void OnTimer(int id);
    bool IsTimerActive(int id) const;
    QString GetStateText() const;

    /// The text of a driver state (low four bits of the status); the null
    /// driver's is always that of state 0.
    static QString StateText(int state, bool nullDriver);

    /// Replaces the beep (tests count them).
    void SetBeeper(std::function<void()> beep) { m_beep = std::move(beep); }

    /// The view asked to stop; the window stays.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<QObject> m_pOwner;
    QLabel* m_state = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer m_stateTimer;
    QTimer m_beepTimer;
    std::function<void()> m_beep;
};
