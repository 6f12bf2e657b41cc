#pragma once
// The progress of a long save, as the writer reports it: a window with a
// Cancel button in the workstation (storage/ui), nothing in a tool or a
// test unless one is given.

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class CSaveProgress
{
public:
    virtual ~CSaveProgress() = default;

    /// Shows work on \a total bytes, titled \a title.
    virtual void Start(const QString& title, double total) = 0;
    /// \a bytes more are done; lets the user's input through. True when the
    /// user asked to cancel.
    virtual bool Step(double bytes) = 0;
    /// The work waits for the disk to make what it wrote durable, until the
    /// next Step; with \a cancellable false it went too far to be cancelled
    /// and waits so until Finish.
    virtual void WaitingForDisk(bool cancellable) { Q_UNUSED(cancellable); }
    /// The work ended, whichever way; the window goes.
    virtual void Finish() = 0;
};

using SaveProgressFactory = std::function<std::unique_ptr<CSaveProgress>()>;

/// Installs what saves show their progress with (empty: nothing).
void SetSaveProgressFactory(SaveProgressFactory factory);
/// A new progress of the installed kind; null when none is installed.
std::unique_ptr<CSaveProgress> CreateSaveProgress();
