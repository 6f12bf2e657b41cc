/*
 * Shows the progress of a save that runs on the user interface thread. The writer calls Start,
 * then Step for the bytes done, WaitingForDisk before a wait of unknown length, and Finish. Step
 * adds to m_done and now and then processes events; that is when clicks arrive and the two timers
 * redraw the bar and the time left. Cancelling only sets a flag, which the writer learns from
 * Step's result.
 */
#include "storage/ui/CProgressDlg.h"

#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "storage/StorageStrings.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Input is let through at most this often: often enough for the Cancel
// button, seldom enough not to slow the copy.
constexpr qint64 kPumpIntervalMs = 15;

// Null when no window of the program is active; the dialog then has no parent, and Start does not
// centre it.
QWidget* MainWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active->window();
    return nullptr;
}

} // namespace

CProgressDlg::CProgressDlg(QWidget* parent) : QDialog(parent ? parent : MainWindow())
{
    setObjectName(QString::number(IDD));
    setWindowTitle(LoadStr(IDS_PROGRESS_CAPTION));
    // The rest of the program waits for the save.
    setWindowModality(Qt::ApplicationModal);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QString::number(IDC_PROGRESS));
    m_bar->setRange(0, kBarRange);
    m_bar->setTextVisible(false);
    m_timeLeft = new QLabel(this);
    m_timeLeft->setObjectName(QString::number(IDC_TIME_LEFT));
    m_strFormat = LoadStr(IDS_TIME_LEFT);
    m_cancel = new QPushButton(LoadStr(IDS_PROGRESS_CANCEL), this);
    m_cancel->setObjectName(QStringLiteral("2"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_bCancel = true; });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_timeLeft, 1);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    m_barTimer.setInterval(100);
    connect(&m_barTimer, &QTimer::timeout, this, &CProgressDlg::UpdateBar);
    m_timeTimer.setInterval(1000);
    connect(&m_timeTimer, &QTimer::timeout, this, &CProgressDlg::UpdateTimeLeft);
}

CProgressDlg::~CProgressDlg() = default;

// Each call of the factory makes a new dialog, whose parent is the window active at that moment.
void CProgressDlg::Install()
{
    SetSaveProgressFactory([] { return std::make_unique<CProgressDlg>(); });
}

// Resets all state of an earlier run, including the bar's range, which a disk wait leaves at 0 to
// 0.
void CProgressDlg::Start(const QString& title, double total)
{
    setWindowTitle(title);
    m_total = total;
    m_done = 0;
    m_bCancel = false;
    m_bWaiting = false;
    m_bCancellable = true;
    m_bar->setRange(0, kBarRange);
    m_cancel->setEnabled(true);
    m_bar->setValue(0);
    m_timeLeft->clear();
    m_started.start();
    m_lastPump.start();
    m_barTimer.start();
    m_timeTimer.start();
    if (QWidget* owner = parentWidget()) {
        // The size must be settled first, because the move centres the dialog by its own
        // rectangle.
        adjustSize();
        move(owner->frameGeometry().center() - rect().center());
    }
    show();
    QCoreApplication::processEvents();
}

bool CProgressDlg::Step(double bytes)
{
    // The first Step after a wait ends the busy display. The flag is cleared before UpdateBar,
    // which does nothing while it is set.
    if (m_bWaiting) {
        m_bWaiting = false;
        m_bar->setRange(0, kBarRange);
        UpdateBar();
        m_cancel->setEnabled(m_bCancellable);
    }
    m_done += bytes;
    // Bytes count on every call, events only after 15 ms: with a Step each millisecond, about
    // every fifteenth call lets input through.
    if (m_lastPump.elapsed() >= kPumpIntervalMs) {
        m_lastPump.restart();
        QCoreApplication::processEvents();
    }
    return m_bCancel;
}

void CProgressDlg::WaitingForDisk(bool cancellable)
{
    // How long the disk takes is not known: no time left, a busy bar.
    m_bWaiting = true;
    // An empty range makes QProgressBar show its busy animation.
    m_bar->setRange(0, 0);
    m_timeLeft->clear();
    // Once false, this stays false until the next Start, even if a later wait is announced as
    // cancellable.
    m_bCancellable = m_bCancellable && cancellable;
    m_cancel->setEnabled(m_bCancellable);
}

void CProgressDlg::Finish()
{
    m_barTimer.stop();
    m_timeTimer.stop();
    hide();
}

// The base class is not called, as it would hide the window while the writer is still at work.
void CProgressDlg::reject()
{
    if (m_cancel->isEnabled())
        m_bCancel = true;
}

void CProgressDlg::UpdateBar()
{
    // Without a total there is nothing to divide by, so the bar stays put. 30 of 120 bytes gives
    // 2500; bytes beyond the total stop at 10000.
    if (m_total > 0 && !m_bWaiting)
        m_bar->setValue(int(std::min(m_done / m_total, 1.0) * kBarRange));
}

void CProgressDlg::UpdateTimeLeft()
{
    if (m_done != 0 && !m_bWaiting)
        m_timeLeft->setText(TimeLeftText(m_strFormat, m_started.elapsed(), m_done, m_total));
}

QString CProgressDlg::TimeLeftText(const QString& format, qint64 elapsedMs, double done,
                                   double total)
{
    // 20000 ms for 200 of 1100 bytes is 100 ms per byte; the 900 left need 90 s, passed on as 1
    // and 30. Bytes beyond the total give zero, not a negative time.
    const double left = done > 0 ? double(elapsedMs) / done * std::max(total - done, 0.0) / 1000.0 : 0.0;
    const long long seconds = static_cast<long long>(left);
    return FormatString(format.toUtf8().constData(), int(seconds / 60), int(seconds % 60));
}
