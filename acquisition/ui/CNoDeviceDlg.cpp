/*
 * Polls the driver on two timers while a view waits for its device, and reaches that view by
 * posted messages. Create stores the view and has to come before Show, or there is nobody to post
 * to. Show starts or stops the timers, and each tick lands in OnTimer, which refreshes the text or
 * beeps and then reports a ready device.
 */
#include "acquisition/ui/CNoDeviceDlg.h"

#include "acquisition/CVmDrv.h"
#include "acquisition/DrvStrings.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "core/messages/CommandIds.h"
#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "model/AppServices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CNoDeviceDlg::CNoDeviceDlg(QWidget* view) : QDialog(view), m_beep([] { QApplication::beep(); })
{
    setObjectName(QString::number(IDD));
    setWindowTitle(LoadStr(IDS_NO_DEVICE_TITLE));
    setModal(false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_state = new QLabel(LoadStr(IDS_NO_DEVICE_LOOKING), this);
    m_state->setObjectName(QString::number(IDC_STATE));
    m_state->setWordWrap(true);
    m_state->setMinimumWidth(280);
    m_cancel = new QPushButton(LoadStr(IDS_NO_DEVICE_CANCEL), this);
    m_cancel->setObjectName(QString::number(IDCANCEL_BUTTON));
    // Keeps Enter from pressing Cancel, which an auto-default button with the focus would allow.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &CNoDeviceDlg::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_state);
    layout->addLayout(buttons);

    m_stateTimer.setInterval(kStateMs);
    m_beepTimer.setInterval(kBeepMs);
    connect(&m_stateTimer, &QTimer::timeout, this, [this] { OnTimer(kStateTimer); });
    connect(&m_beepTimer, &QTimer::timeout, this, [this] { OnTimer(kBeepTimer); });
}

void CNoDeviceDlg::Create(QObject* view)
{
    m_pOwner = view;
    hide();
}

void CNoDeviceDlg::Show(int flag)
{
    if (!flag) {
        hide();
        m_stateTimer.stop();
        m_beepTimer.stop();
        return;
    }
    show();
    m_stateTimer.start();
    // Read at each Show, so a changed setting counts from the next one; when it is missing, the
    // default of 1 turns the beep on.
    if (GetProfileInt(QStringLiteral("Velmora"), QStringLiteral("BeepsOnDisconnect"), 1))
        m_beepTimer.start();
}

bool CNoDeviceDlg::IsTimerActive(int id) const
{
    return id == kStateTimer ? m_stateTimer.isActive() : id == kBeepTimer && m_beepTimer.isActive();
}

QString CNoDeviceDlg::GetStateText() const
{
    return m_state->text();
}

QString CNoDeviceDlg::StateText(int state, bool nullDriver)
{
    // The state is in the low four bits, so a status of 0x23 looks up state 3. An id of 0 gives an
    // empty text.
    const UINT id = CVmDrv::StateTextId(nullDriver ? DRV_NO_DEVICE : state & 0x0F);
    return id ? LoadStr(id) : QString();
}

void CNoDeviceDlg::OnTimer(int id)
{
    AppServices* app = GetAppServices();
    if (id == kStateTimer) {
        CVmDrv* driver = app ? app->GetDriver() : nullptr;
        // Without a driver the label keeps its last text, and this tick skips the ready check
        // below as well.
        if (!driver)
            return;
        m_state->setText(StateText(driver->GetStatus(), driver->Query(DRV_QUERY_NO_DEVICE) == 1));
    } else if (id == kBeepTimer && m_beep) {
        m_beep();
    }
    // Both timers get here, so the message is posted again at every tick while the device stays
    // ready, until Show(0) stops them. The owner pointer becomes null by itself when the view is
    // destroyed.
    if (app && app->IsDeviceReady() && m_pOwner)
        postAppMessage(m_pOwner, WM_DRV_NEWDATA, 0, 0);
}

// QDialog::reject is not called, as it would hide the window. Escape ends up here too, because
// QDialog routes that key to reject.
void CNoDeviceDlg::reject()
{
    if (m_pOwner)
        postAppMessage(m_pOwner, WM_COMMAND, ID_EEG_STOP, 0);
}

// The base handler is left out: on a visible dialog it calls reject(), which here would post the
// stop command even when the program itself closes the window.
void CNoDeviceDlg::closeEvent(QCloseEvent* event)
{
    // The close box is Cancel: the view decides when the window goes.
    if (event->spontaneous()) {
        event->ignore();
        reject();
        return;
    }
    // Closed by the program (its view goes): no Cancel.
    event->accept();
}
