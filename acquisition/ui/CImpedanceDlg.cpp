/*
 * Runs one impedance check at a time, from Show to Close. Show copies the hookup, takes a
 * reference to the driver, switches its calibrator on and receives a pointer to its values.
 * OnTimer polls the driver's change flag, copies the values, publishes them to other readers and
 * asks for a repaint; paintEvent draws from those copies alone. Close undoes Show in order: timer,
 * position, calibrator, then the driver reference. The open flag guards both ends, so repeated
 * calls do nothing.
 */
#include "acquisition/ui/CImpedanceDlg.h"

#include "acquisition/ui/CImpedanceSetupDlg.h"
#include "acquisition/ui/HeadElectrodes.h"
#include "acquisition/ui/ImpedanceStrings.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/StringTable.h"
#include "display/ViewServices.h"
#include "model/AppServices.h"
#include "model/CElectrode.h"
#include "model/CHookup.h"
#include "model/ElectrodePlaces.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kHeadSize = 300;

// Steady rather than wall-clock time, so setting the system clock does not distort the elapsed
// seconds.
qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CImpedanceDlg::CImpedanceDlg(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Tool), m_beep([] { QApplication::beep(); }), m_tick(SteadyMs),
      m_getSettings(&ImpedanceSettings::Load), m_setSettings([](const ImpedanceSettings& s) { s.Save(); })
{
    setObjectName(QString::number(IDD));
    setWindowTitle(LoadStr(IDS_IMPEDANCE_TITLE));
    setModal(false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The paint covers the whole window.
    setAttribute(Qt::WA_OpaquePaintEvent);

    // Draws nothing itself: it reserves the square in the layout from which GetHeadFrame takes the
    // frame that paintEvent draws into.
    m_pHead = new QWidget(this);
    m_pHead->setObjectName(QString::number(IDC_HEAD));
    m_pHead->setFixedSize(kHeadSize, kHeadSize);
    m_pHead->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pSettings = new QPushButton(LoadStr(IDS_IMPEDANCE_SETTINGS_BUTTON), this);
    m_pSettings->setObjectName(QString::number(IDC_SETTINGS));
    m_pSettings->setAutoDefault(false);
    // Without focus on the button, clicking it does not take the keyboard away from where the user
    // was working.
    m_pSettings->setFocusPolicy(Qt::NoFocus);
    connect(m_pSettings, &QPushButton::clicked, this, &CImpedanceDlg::OnSettings);
    // Show sets the height, once the lowest electrode is known.
    m_pBelow = new QSpacerItem(kHeadSize, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    // Room above and beside the head for the labels of its outer electrodes.
    layout->setContentsMargins(24, 24, 24, 12);
    layout->addWidget(m_pHead, 0, Qt::AlignHCenter);
    layout->addSpacerItem(m_pBelow);
    layout->addWidget(m_pSettings, 0, Qt::AlignRight);
    // The window follows the layout's size hint, so a change to the spacer resizes it and the user
    // cannot.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, &CImpedanceDlg::OnTimer);
}

CImpedanceDlg::~CImpedanceDlg()
{
    // The main window may be half gone: no position to keep, only the
    // driver to put back.
    m_timer.stop();
    if (m_bOpen && m_driver)
        m_driver->SetCalibrator(0, nullptr);
}

void CImpedanceDlg::SetSettingsAccess(std::function<ImpedanceSettings()> get,
                                      std::function<void(const ImpedanceSettings&)> set)
{
    m_getSettings = std::move(get);
    m_setSettings = std::move(set);
}

ImpedanceSettings CImpedanceDlg::Settings() const
{
    return m_getSettings ? m_getSettings() : ImpedanceSettings();
}

CRect CImpedanceDlg::GetHeadFrame() const
{
    const QRect r = m_pHead->geometry();
    // CRect's right and bottom lie one past the last pixel, while QRect::right() is the last pixel
    // itself. A head at 24 with width 300 therefore ends at 324.
    return CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

// Everything that can fail comes before the calibrator is switched on, so a return of 0 leaves
// nothing to undo in the driver. If already open, the running check goes on untouched.
int CImpedanceDlg::Show()
{
    if (m_bOpen)
        return 1;
    // Remembered before a message box or the window itself can move the focus; restored at the
    // end.
    QWidget* focus = QApplication::focusWidget();
    AppServices* app = GetAppServices();
    CVmDrv* driver = app ? app->GetDriver() : nullptr;
    if (!driver)
        return 0;
    // Not before the device is ready: until then the worker may be
    // building the hookup.
    if (!app->IsDeviceReady()) {
        AfxMessageBox(IDS_NO_HARDWARE);
        return 0;
    }
    // A copy under the driver's lock: a rebuilt or freed hookup never
    // reaches the window.
    CHookup hookup;
    if (!driver->CopyHookup(hookup))
        return 0;
    m_electrodes.clear();
    QStringList names;
    const int count = int(std::min<qsizetype>(hookup.GetSize(), kMaxElectrodes));
    for (int i = 0; i < count; ++i) {
        const CElectrode* electrode = hookup.GetAt(i);
        m_electrodes.push_back({electrode->m_strName, !electrode->m_strConnector.isEmpty()});
        names << electrode->m_strName;
    }
    // paintEvent indexes places and electrodes together, so there must be one place per name, in
    // the same order.
    m_places = LayoutElectrodePlaces(names, [app](const QString& name) { return app->GetElectrodePlace(name); });

    if (m_electrodes.empty()) {
        AfxMessageBox(IDS_HOOKUP_UNDEFINED);
        return 0;
    }

    m_driver = CDrvPtr(driver);
    m_pValues = nullptr;
    // A change left over from an earlier check is not this one's.
    driver->TestAndClearChanged();
    // The driver stores the address of its values in the pointer. If it stays null, the count
    // below is 0 and nothing is read through it.
    driver->SetCalibrator(1, &m_pValues);
    // The smaller count bounds each read: 32 values and 21 electrodes give 21. With fewer values
    // than electrodes, the remaining electrodes are drawn without a value.
    m_nValues = m_pValues ? std::min(driver->GetImpedanceCount(), int(m_electrodes.size())) : 0;
    m_shown.reset();
    m_readings->Clear();
    m_openedAt = Tick();

    int lowest = 100;
    for (const CPoint& p : m_places)
        lowest = std::max(lowest, p.y);
    // Places are percentages of the head, so only the part beyond 100 needs extra room, plus a
    // tenth of 300 divided by 3 and a margin of 8. A lowest electrode at 112 gives 36 + 10 + 8 =
    // 54 pixels; one inside the head gives 18.
    const int below = (lowest - 100) * kHeadSize / 100 + kHeadSize / 30 + 8;
    m_pBelow->changeSize(kHeadSize, std::max(0, below), QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A spacer's new size has no effect until the layout is invalidated.
    layout()->invalidate();
    adjustSize();

    if (QWidget* main = parentWidget())
        move(main->mapToGlobal(m_savedPos));
    else
        move(m_savedPos);
    show();
    m_bOpen = true;
    m_timer.start();
    if (focus && focus != this && !isAncestorOf(focus))
        focus->setFocus();
    return 1;
}

void CImpedanceDlg::Close()
{
    if (!m_bOpen)
        return;
    m_timer.stop();
    m_savedPos = QPoint();
    if (QWidget* main = parentWidget()) {
        // Must be read before the window is hidden. A corner outside the main window, such as
        // (-20, 40), is dropped, so the next check opens at its top-left corner.
        const QPoint relative = frameGeometry().topLeft() - main->mapToGlobal(QPoint(0, 0));
        if (main->rect().contains(relative))
            m_savedPos = relative;
    }
    // The calibrator goes off while the reference still holds the driver; the pointer into its
    // values is dropped before the reference is.
    if (m_driver)
        m_driver->SetCalibrator(0, nullptr);
    m_pValues = nullptr;
    m_nValues = 0;
    m_driver = CDrvPtr();
    m_bOpen = false;
    m_closedAt = Tick();
    hide();
}

bool CImpedanceDlg::GetElapsedSeconds(int& seconds) const
{
    const qint64 now = Tick();
    if (m_bOpen) {
        // Whole seconds, rounded down: 2999 ms gives 2.
        seconds = int((now - m_openedAt) / 1000);
        return true;
    }
    seconds = int((now - m_closedAt) / 1000);
    return false;
}

void CImpedanceDlg::OnTimer()
{
    if (!m_bOpen || !m_driver)
        return;
    // Another driver (an amplifier unplugged and found again, another
    // device chosen): this check is over.
    const AppServices* app = GetAppServices();
    if (!app || app->GetDriver() != m_driver.get()) {
        Close();
        return;
    }
    // The test also clears the flag, so each change is handled once, and ticks without new values
    // cost no repaint.
    if (!m_driver->TestAndClearChanged())
        return;

    std::vector<double> values(static_cast<size_t>(m_nValues));
    // Each value is loaded atomically on its own; the relaxed order promises nothing about values
    // relative to each other.
    for (int i = 0; i < m_nValues; ++i)
        values[size_t(i)] = m_pValues[i].load(std::memory_order_relaxed);
    const ImpedanceSettings settings = Settings();
    const bool bad = std::any_of(values.begin(), values.end(),
                                 [&](double v) { return IsImpedanceBad(v, settings); });
    // Copied before the next line moves the vector away.
    m_shown = values;
    m_readings->Publish(std::move(values));
    // The pacer is updated with every measurement, good ones and a muted sound included, and it
    // alone decides when a beep is due.
    if (m_pacer.Update(bad, settings.sound != 0) && m_beep)
        m_beep();
    update();
}

void CImpedanceDlg::OnSettings()
{
    // The editor works on a copy, so changes made before a cancel are dropped. After a store, the
    // repaint loads the settings again and recolours the values already shown.
    ImpedanceSettings settings = Settings();
    bool accepted = false;
    if (m_edit) {
        accepted = m_edit(settings);
    } else {
        CImpedanceSetupDlg dialog(settings, this);
        accepted = dialog.exec() == QDialog::Accepted;
        if (accepted)
            settings = dialog.GetSettings();
    }
    if (accepted && m_setSettings) {
        m_setSettings(settings);
        update();
    }
}

// Replaces QDialog's own handling, so Escape also stops the measurement and keeps the position.
void CImpedanceDlg::reject()
{
    Close();
}

bool CImpedanceDlg::event(QEvent* event)
{
    // Escape is the window's own; every other key goes on to the main
    // window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Accepting the override makes Qt deliver Escape as an ordinary key press instead of a
        // shortcut, and QDialog turns that into reject.
        event->accept();
        return true;
    }
    return QDialog::event(event);
}

void CImpedanceDlg::closeEvent(QCloseEvent* event)
{
    Close();
    event->accept();
}

void CImpedanceDlg::paintEvent(QPaintEvent*)
{
    const CRect client(0, 0, width(), height());
    const CRect frame = GetHeadFrame();
    const ImpedanceSettings settings = Settings();
    std::vector<HeadElectrodeMark> marks;
    // Without a ready driver the list stays empty and the head is drawn with no electrodes.
    if (m_driver && m_driver->IsReady()) {
        for (size_t i = 0; i < m_electrodes.size(); ++i) {
            // Stays empty before the first measurement and for electrodes beyond the driver's
            // values; LookOfImpedance chooses the look for that case too.
            std::optional<double> value;
            if (m_shown && i < m_shown->size())
                value = (*m_shown)[i];
            const ImpedanceLook look = LookOfImpedance(m_electrodes[i].connector, value, settings);
            marks.push_back({m_places[i], look.fill, look.label});
        }
    }
    const ViewServices* view = GetViewServices();
    const QFont font = view ? view->GetViewFont(ViewFont::Traces) : this->font();
    // Composed off screen and copied in one step, so no half-drawn head appears.
    PaintHeadElectrodes(m_dc, client, frame, marks, FromQColor(palette().color(QPalette::Button)), font);
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_dc.GetImage(), QRect(0, 0, width(), height()));
}
