#pragma once
// Reads the first game controller: a worker polls its joystick node every
// 33 ms and, for every button that goes down, beeps and posts
// WM_JOYSTICK_BUTTON with the button's index to the window given to Init.
// Until Init the worker waits; without a controller it logs so and waits
// for the next Init or its end. Nothing in the program makes one.

#include "acquisition/JoyEventStream.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class DriverHost;

class JoyStick
{
public:
    static constexpr int kPollMs = 33;
    static constexpr int kBeepHz = 500;
    static constexpr int kBeepMs = 100;

    /// Opens the controller for reading without blocking: a file
    /// descriptor the reader then owns, or -1 when there is none.
    using Opener = std::function<int()>;
    /// Sounds a tone of \a hz for \a ms; empty: the window's standard beep.
    using Beeper = std::function<void(int hz, int ms)>;

    explicit JoyStick(Opener open = &OpenFirstJoystick, Beeper beep = {});
    /// Ends the worker and waits for it.
    ~JoyStick();
    JoyStick(const JoyStick&) = delete;
    JoyStick& operator=(const JoyStick&) = delete;

    /// Where the presses go; \a window outlives the reader. Wakes the worker.
    void Init(DriverHost* window);
    /// The worker sleeps until Init or the end (no window, or no device).
    bool IsWaiting() const;

    /// The first /dev/input/js* node that opens, in name order; -1 if none.
    static int OpenFirstJoystick();

private:
    void Dispatch();
    // Waits for Init or the end; false at the end.
    bool WaitForEvent();
    // Sleeps kPollMs; false at the end.
    bool Pause();
    // Reads what the device has; false when it is lost.
    bool Poll(int fd);

    Opener m_open;
    Beeper m_beep;
    JoyEventStream m_stream;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_run = true;
    bool m_signalled = false;
    bool m_waiting = false;
    DriverHost* m_window = nullptr;
    std::thread m_worker;
};
