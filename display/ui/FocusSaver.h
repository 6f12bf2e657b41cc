#pragma once
// The keyboard focus goes back where it was when the scope ends, as after
// a question asked in the middle of a command.

#include <QApplication>
#include <QPointer>
#include <QWidget>

class FocusSaver
{
public:
    FocusSaver() : m_focus(QApplication::focusWidget()) {}
    ~FocusSaver()
    {
        if (m_focus && QApplication::focusWidget() != m_focus)
            m_focus->setFocus();
    }
    FocusSaver(const FocusSaver&) = delete;
    FocusSaver& operator=(const FocusSaver&) = delete;

private:
    QPointer<QWidget> m_focus;
};
