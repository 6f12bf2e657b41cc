#pragma once
// Turns SIGTERM and SIGINT into an orderly quit: the handler only writes
// the signal's number into a pipe, and the event loop reads it and emits
// quitRequested, where shutting down is safe. One instance at a time; it
// puts the previous handlers back when it goes.

#include <QObject>

#include <memory>

class QSocketNotifier;

class CQuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit CQuitSignals(QObject* parent = nullptr);
    ~CQuitSignals() override;

    /// False when the pipe or the handlers could not be set up (or another
    /// instance has them).
    bool IsInstalled() const { return m_installed; }

Q_SIGNALS:
    void quitRequested(int signal);

private:
    void OnReadable();

    bool m_installed = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
