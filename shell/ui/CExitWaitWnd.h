#pragma once
// What an exit that waits for the disk shows: the records are being made
// durable, and how many of the steps that do it ran. It cannot be closed;
// it goes when the wait is over.

#include "shell/CExitWait.h"

#include <QWidget>

class QLabel;
class QProgressBar;

class CExitWaitWnd : public QWidget
{
    Q_OBJECT
public:
    CExitWaitWnd();
    ~CExitWaitWnd() override;

    /// Shows \a progress; the window shows with the first.
    void SetProgress(const CExitWait::Progress& progress);

    QLabel* GetText() const { return m_text; }
    QProgressBar* GetProgressBar() const { return m_bar; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_text = nullptr;
    QProgressBar* m_bar = nullptr;
};
