/*
 * Lets the user set brightness and contrast with two sliders and tells the owner about changes
 * from a timer rather than from the slider signals. Create() must come first: it sets the owner,
 * starts the report timer and loads the sliders from the public members. From then on the sliders
 * lead, and each tick copies them to the members. Visibility goes through Show(), which keeps
 * m_shown and the pending hide in step with the window.
 */
#include "capture/ui/CVideoAdjustDlg.h"

#include "capture/ui/VideoDialogStrings.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "core/strings/StringTable.h"
#include "core/ui/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimerEvent>

namespace {

const QString kSection = QStringLiteral("VideoAdjustDlg");

QSlider* MakeSlider(QWidget* parent, int id)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::number(id));
    slider->setMinimumWidth(160);
    return slider;
}

} // namespace

CVideoAdjustDlg::CVideoAdjustDlg()
    : m_brightnessSlider(MakeSlider(this, 3041)), m_contrastSlider(MakeSlider(this, 3042)), m_reset(new QPushButton(this))
{
    setWindowTitle(LoadStr(IDS_VIDEO_ADJUST));
    m_reset->setObjectName(QStringLiteral("3029"));
    m_reset->setText(LoadStr(IDS_RESET));
    // Otherwise Enter could press Reset, since a dialog makes its push buttons auto-default.
    m_reset->setAutoDefault(false);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(LoadStr(IDS_BRIGHTNESS), this), 0, 0);
    grid->addWidget(m_brightnessSlider, 0, 1);
    grid->addWidget(new QLabel(LoadStr(IDS_CONTRAST), this), 1, 0);
    grid->addWidget(m_contrastSlider, 1, 1);
    grid->addWidget(m_reset, 2, 1, Qt::AlignRight);
    connect(m_reset, &QPushButton::clicked, this, [this] { OnReset(); });
}

CVideoAdjustDlg::~CVideoAdjustDlg()
{
    // Without Create() there is no owner and no restored place, so nothing is saved.
    if (m_owner)
        SaveWindowPlacement(this, kSection);
}

bool CVideoAdjustDlg::Create(QWidget* owner)
{
    m_owner = owner;
    // Passing the flags keeps this a window of its own; setParent() with the owner alone would
    // turn it into a child widget inside it.
    setParent(owner, windowFlags());
    adjustSize();
    RestoreWindowPlacement(this, kSection, false);
    m_reportTimer.start(kReportMs, this);
    OnInitDialog();
    return true;
}

void CVideoAdjustDlg::OnInitDialog()
{
    m_brightnessSlider->setRange(0, 255);
    m_contrastSlider->setRange(0, 255);
    // Starting equal to the current values keeps the first tick from reporting a change that
    // nobody made.
    m_lastBrightness = m_Brightness;
    m_lastContrast = m_Contrast;
    m_brightnessSlider->setValue(m_Brightness);
    m_contrastSlider->setValue(m_Contrast);
}

void CVideoAdjustDlg::Show(int show)
{
    m_shown = show ? 1 : 0;
    // Cancels a running countdown, so that an earlier loss of focus cannot hide a dialog that has
    // just been shown again.
    m_hidePending = 0;
    m_hideTimer.stop();
    if (show) {
        QDialog::show();
        raise();
        activateWindow();
    } else {
        QDialog::hide();
    }
}

void CVideoAdjustDlg::ToggleUnder(const QWidget& button)
{
    if (m_shown) {
        Show(0);
        if (m_owner)
            m_owner->setFocus();
        return;
    }
    const QRect r(button.mapToGlobal(QPoint(0, 0)), button.size());
    // For a button at x 100, 40 wide, the centre is 119; a dialog 200 wide then starts at x 19.
    // The +1 puts it on the first row below the button.
    move(r.center().x() - width() / 2, r.bottom() + 1);
    Show(1);
}

void CVideoAdjustDlg::OnReportTick()
{
    m_Brightness = m_brightnessSlider->value();
    m_Contrast = m_contrastSlider->value();
    // Moves between two ticks merge: a drag from 128 over 140 to 150 within one tick posts one
    // message, and the owner reads 150.
    if (m_Brightness != m_lastBrightness || m_Contrast != m_lastContrast) {
        m_lastBrightness = m_Brightness;
        m_lastContrast = m_Contrast;
        postAppMessage(m_owner, WM_VIDEO_ADJUSTED, 0, 0);
    }
    if (m_shown && !m_hidePending) {
        const QWidget* focus = QApplication::focusWidget();
        // A null focus widget means that no widget of this program has the focus, which counts as
        // having left the dialog.
        if (!focus || (focus != this && !isAncestorOf(focus))) {
            m_hidePending = 1;
            m_hideTimer.start(kHideMs, this);
        }
    }
}

void CVideoAdjustDlg::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_reportTimer.timerId()) {
        OnReportTick();
    } else if (event->timerId() == m_hideTimer.timerId()) {
        // QBasicTimer repeats, so it is stopped by hand to fire once.
        m_hideTimer.stop();
        if (m_hidePending)
            Show(0);
    } else {
        QDialog::timerEvent(event);
    }
}

// The last reported values stay untouched, so the next tick sees the difference and informs the
// owner.
void CVideoAdjustDlg::OnReset()
{
    m_Brightness = kNeutral;
    m_Contrast = kNeutral;
    m_brightnessSlider->setValue(m_Brightness);
    m_contrastSlider->setValue(m_Contrast);
}

void CVideoAdjustDlg::closeEvent(QCloseEvent* event)
{
    Show(0);
    // The close is refused because the dialog is merely hidden and can be shown again.
    event->ignore();
}

// Escape arrives here; going through Show() keeps m_shown right for the next ToggleUnder().
void CVideoAdjustDlg::reject()
{
    Show(0);
}
