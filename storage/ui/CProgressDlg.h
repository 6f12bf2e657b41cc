#pragma once
// The progress window of a long save: a bar, the time left and a Cancel
// button. While it shows, the rest of the program takes no input; Step
// lets the window's own input through, so Cancel is seen. While the save
// waits for the disk the bar runs busy and the time left is blank; past
// the point where a save can be cancelled, Cancel is greyed.

#include "storage/SaveProgress.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

class QLabel;
class QProgressBar;
class QPushButton;

class CProgressDlg : public QDialog, public CSaveProgress
{
    Q_OBJECT
public:
    enum { IDD = 327, IDC_PROGRESS = 1258, IDC_TIME_LEFT = 3238 };
    /// The bar's range.
    static constexpr int kBarRange = 10000;

    explicit CProgressDlg(QWidget* parent = nullptr);
    ~CProgressDlg() override;

    void Start(const QString& title, double total) override;
    bool Step(double bytes) override;
    void WaitingForDisk(bool cancellable) override;
    void Finish() override;

    /// The remaining-time text after \a elapsedMs for \a done of \a total:
    /// the time so far per byte times the bytes left, in whole seconds.
    static QString TimeLeftText(const QString& format, qint64 elapsedMs, double done, double total);

    QProgressBar* GetProgressBar() const { return m_bar; }
    QLabel* GetTimeLeftLabel() const { return m_timeLeft; }
    QPushButton* GetCancelButton() const { return m_cancel; }
    bool IsCancelled() const { return m_bCancel; }
    bool IsWaitingForDisk() const { return m_bWaiting; }

    /// Makes saves show this window (SetSaveProgressFactory).
    static void Install();

protected:
    /// Escape or the close box ask to cancel while Cancel can; the writer
    /// closes the window.
    void reject() override;

private:
    void UpdateBar();
    void UpdateTimeLeft();

    QProgressBar* m_bar = nullptr;
    QLabel* m_timeLeft = nullptr;
    QPushButton* m_cancel = nullptr;
    QString m_strFormat;
    double m_total = 0;
    double m_done = 0;
    bool m_bCancel = false;
    bool m_bWaiting = false;
    bool m_bCancellable = true; // false once the work went too far to be cancelled
    QElapsedTimer m_started;
    QElapsedTimer m_lastPump;
    QTimer m_barTimer;
    QTimer m_timeTimer;
};
