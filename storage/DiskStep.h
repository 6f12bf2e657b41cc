#pragma once
// A step of a save that waits on the disk (a sync, a rename made durable)
// runs on a thread of its own; the user-interface thread serves its events
// until the step is done, so the window answers however slow the disk is.
// What must not run meanwhile (input to the record's windows, another
// save) is kept out by the caller: a save shows its modal progress window
// and refuses a second save while it runs.

#include <functional>

/// Runs \a step on a thread of its own and returns once it ran, throwing
/// what it threw. Called on the user-interface thread, that thread serves
/// its events (timers, posted calls, painting, the modal window's input)
/// meanwhile; on any other thread, or without an application object, the
/// step runs in place.
void RunDiskStep(const std::function<void()>& step);
