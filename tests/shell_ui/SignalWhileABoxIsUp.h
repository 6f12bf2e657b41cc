#pragma once
// Real message boxes, offscreen, for a scope; once one is up the process gets
// SIGTERM, as a shutdown may come while the program waits for an answer, and
// the box's own loop takes the signal.

#include "core/messages/UserPrompts.h"
#include "core/ui/CQtPrompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <csignal>
#include <unistd.h>

class SignalWhileABoxIsUp
{
public:
    SignalWhileABoxIsUp() : m_previous(SetUserPrompts(&m_boxes))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !m_asked.isEmpty())
                return;
            m_asked = box->text();
            ::kill(::getpid(), SIGTERM);
        });
        m_timer.start(20);
    }
    ~SignalWhileABoxIsUp() { SetUserPrompts(m_previous); }
    SignalWhileABoxIsUp(const SignalWhileABoxIsUp&) = delete;
    SignalWhileABoxIsUp& operator=(const SignalWhileABoxIsUp&) = delete;

    // The text of the box the signal came in; empty while none showed.
    const QString& Asked() const { return m_asked; }

private:
    CQtPrompts m_boxes;
    CUserPrompts* m_previous;
    QString m_asked;
    QTimer m_timer;
};
