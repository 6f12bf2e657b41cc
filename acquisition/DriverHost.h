#pragma once
// What a driver tells the main window. Workers call it from their own
// threads, so every implementation is thread-safe and never blocks on the
// user-interface thread.

#include "core/messages/AppMessage.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

class CDrvConfigDialog;
class CDrvHid4;
class CDrvHidA2;
struct EegPropertiesRequest;

class DriverHost
{
public:
    virtual ~DriverHost() = default;

    /// Posts \a message with its parameters to the main window.
    virtual void Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) = 0;

    /// New frames wait in the output ring (WM_DRV_NEWDATA).
    void PostNewData();
    /// The photic stimulator and the amplifier sit on different USB host
    /// controllers (WM_DRV_HOSTWARNING).
    void PostHostWarning();
    /// The standard beep (WM_DRV_BEEP).
    void PostBeep();

    /// Tells the user \a text in a message box on the user-interface
    /// thread, without waiting for it; while one such box is open, further
    /// texts go to the driver log only.
    virtual void Notify(const QString& text);

    /// Opens the HID amplifier's service dialog for \a driver, modeless;
    /// null where there is no such window (tools, tests of the logic).
    virtual CDrvConfigDialog* CreateHid4ConfigDialog(CDrvHid4& driver);
    /// Opens the model A amplifier's channels dialog for \a driver,
    /// modeless; null where there is no such window.
    virtual CDrvConfigDialog* CreateChannelsConfigDialog(CDrvHidA2& driver);
    /// Runs the EEG properties dialog on \a request modally; true when the
    /// user left it with OK (the schema is stored then). Where there is no
    /// such window, false, as if cancelled.
    virtual bool EditEegProperties(const EegPropertiesRequest& request);
};

/// Posts application messages to a window of the user-interface thread,
/// which must outlive every driver given this host.
class QtDriverHost final : public DriverHost
{
public:
    explicit QtDriverHost(QObject* target) : m_target(target) {}

    void Post(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    QObject* m_target;
};

/// Keeps what was posted, for tests.
class RecordingDriverHost final : public DriverHost
{
public:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    void Post(UINT message, WPARAM wParam, LPARAM lParam) override;
    /// Keeps the text instead of showing it.
    void Notify(const QString& text) override;

    /// Messages posted so far, oldest first.
    std::deque<Message> Messages() const;
    /// How many times \a message was posted.
    int Count(UINT message) const;
    /// The texts of Notify so far, oldest first.
    QStringList Notices() const;
    /// Waits up to \a timeout until \a message was posted at least \a count
    /// times; false when it was not.
    bool WaitFor(UINT message, int count = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    int CountLocked(UINT message) const;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_posted;
    std::deque<Message> m_messages;
    QStringList m_notices;
};
