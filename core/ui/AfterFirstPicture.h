#pragma once
// Work that a window's first picture does not need, run right after that
// picture: once the window was first exposed and drawn, or after a bound
// when it never is (a window that starts minimised).

#include <functional>

class QObject;
class QWidget;

/// Runs \a work once on the event loop after the shown \a window drew its
/// first picture, or after \a fallbackMs. Nothing runs once \a context is
/// gone.
void RunAfterFirstPicture(QWidget* window, QObject* context, std::function<void()> work, int fallbackMs = 2000);
