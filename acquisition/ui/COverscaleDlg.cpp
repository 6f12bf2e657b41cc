/*
 * Polls the driver for overscaled channels and shows or hides a head picture accordingly. Create
 * starts the timer; each OnTimer fetches the mask, publishes a copy of it for other threads, and
 * then hides the window or advances its blinking. LayOutAndShow takes a snapshot of the hookup
 * when the window appears, and paintEvent combines that snapshot with the latest mask by index.
 * The mask, electrodes and places are used without a lock and belong to the window's thread;
 * m_flags is the part guarded by m_flagsLock.
 */
#include "acquisition/ui/COverscaleDlg.h"

#include "acquisition/CVmDrv.h"
#include "acquisition/ui/HeadElectrodes.h"
#include "acquisition/ui/ImpedanceStrings.h"
#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "display/ViewServices.h"
#include "model/AppServices.h"
#include "model/CElectrode.h"
#include "model/CHookup.h"
#include "model/ElectrodePlaces.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace {

// The head's placeholder, in client coordinates.
const QRect kHeadRect(12, 28, 240, 240);

} // namespace

COverscaleDlg::COverscaleDlg(QWidget* owner)
    : QDialog(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), m_pOwner(owner),
      m_beep([] { QApplication::beep(); })
{
    setObjectName(QString::number(IDD));
    setWindowTitle(LoadStr(IDS_OVERSCALE_TITLE));
    setModal(false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pHead = new QWidget(this);
    m_pHead->setObjectName(QString::number(IDC_HEAD));
    m_pHead->setGeometry(kHeadRect);
    m_pHead->setAttribute(Qt::WA_TransparentForMouseEvents);
    // QRect::right() and bottom() name the last pixel inside, hence the + 1: 251 + 1 + 20 gives a
    // width of 272, and 267 + 1 + 40 a height of 308.
    resize(kHeadRect.right() + 1 + 20, kHeadRect.bottom() + 1 + 40);
    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, &COverscaleDlg::OnTimer);
}

COverscaleDlg::~COverscaleDlg() = default;

void COverscaleDlg::Create()
{
    // Noted before hide() and restored at the end, so that starting the indicator leaves the
    // keyboard focus where it was.
    QWidget* focus = QApplication::focusWidget();
    hide();
    m_timer.start();
    if (focus)
        focus->setFocus();
}

void COverscaleDlg::Destroy()
{
    m_timer.stop();
    hide();
    // Another thread may be copying the flags at this moment. After the clear, GetOverscaleFlags
    // returns an empty vector until a poll fills it again.
    std::lock_guard lock(m_flagsLock);
    m_flags.clear();
}

CRect COverscaleDlg::GetHeadFrame() const
{
    // Built from left plus width, so right and bottom lie one past the last pixel: the placeholder
    // gives (12, 28, 252, 268).
    const QRect r = m_pHead->geometry();
    return CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

std::vector<int> COverscaleDlg::GetOverscaleFlags() const
{
    std::lock_guard lock(m_flagsLock);
    return m_flags;
}

void COverscaleDlg::OnTimer()
{
    AppServices* app = GetAppServices();
    if (!app || !app->IsDeviceReady())
        return;
    CVmDrv* driver = app->GetDriver();
    // Room for every channel the driver may flag.
    m_mask.assign(size_t(std::max(kMaxElectrodes, driver->GetActiveCount())), 0);
    m_nSummary = driver->GetOverscaleMask(m_mask.data());
    {
        CHookup hookup;
        // The published flags are cut to the hookup's size: with 24 electrodes they have 24
        // entries, though the mask has at least 128. Without a hookup n is 0 and they are empty.
        // The copy is made before the lock is taken, so readers wait just for the assignment.
        const qsizetype n = driver->CopyHookup(hookup) ? std::min<qsizetype>(hookup.GetSize(), kMaxElectrodes) : 0;
        std::lock_guard lock(m_flagsLock);
        m_flags.assign(m_mask.begin(), m_mask.begin() + n);
    }

    if (!m_nSummary) {
        if (isVisible())
            hide();
        return;
    }
    // The hookup is read again only when the window is about to appear; while it stays visible,
    // the electrodes and places remain those of that moment.
    if (!isVisible() && !LayOutAndShow())
        return;
    // This counter and m_nPace advance together and are not reset on hiding, so their phases stay
    // locked. On the first flagged poll blink becomes 1 (bright) with an empty caption; on the
    // second it becomes 2 (dark) with the caption text and, if set, the beep.
    ++m_nBlink;
    update();
    if (m_nPace++ % 2) {
        if (GetProfileInt(QStringLiteral("Velmora"), QStringLiteral("BeepsOnOverscale"), 0) && m_beep)
            m_beep();
        setWindowTitle(LoadStr(IDS_OVERSCALE));
    } else {
        setWindowTitle(QString());
    }
}

bool COverscaleDlg::LayOutAndShow()
{
    AppServices* app = GetAppServices();
    CVmDrv* driver = app ? app->GetDriver() : nullptr;
    CHookup hookup;
    if (!driver || !driver->CopyHookup(hookup)) {
        hide();
        return false;
    }
    m_electrodes.clear();
    QStringList names;
    const int count = int(std::min<qsizetype>(hookup.GetSize(), kMaxElectrodes));
    for (int i = 0; i < count; ++i) {
        const CElectrode* e = hookup.GetAt(i);
        m_electrodes.push_back({e->m_strName, !e->m_strConnector.isEmpty(), e->m_nType == CElectrode::kUnusedType});
        names << e->m_strName;
    }
    m_places = LayoutElectrodePlaces(names, [app](const QString& name) { return app->GetElectrodePlace(name); });

    show();
    if (m_bFirstLayout) {
        // Centred by the frame the window has once shown.
        m_bFirstLayout = false;
        const CRect frame = GetHeadFrame();
        CPoint largest(0, 0);
        // Takes the largest x and the largest y separately, so they may come from different
        // electrodes: (10, 50) and (40, 20) give (40, 50).
        for (const CPoint& p : m_places)
            largest = CPoint(std::max(largest.x, p.x), std::max(largest.y, p.y));
        const CPoint needed = HeadPlaceToClient(frame, largest);
        // Grows the window if the outermost electrode needs it, but never below 20 to the right of
        // the head and 40 under it. Later appearances skip this block and so keep the size and
        // position the window then has.
        const int w = std::max(needed.x, frame.right + 20);
        const int h = std::max(needed.y, frame.bottom + 40);
        resize(w, h);
        if (m_pOwner) {
            const QRect main = m_pOwner->frameGeometry();
            const QRect own = frameGeometry();
            move(main.left() + (main.width() - own.width()) / 2, main.top() + (main.height() - own.height()) / 2);
        }
    }
    return true;
}

void COverscaleDlg::paintEvent(QPaintEvent*)
{
    const CRect client(0, 0, width(), height());
    const CRect frame = GetHeadFrame();
    std::vector<HeadElectrodeMark> marks;
    // Entry i means the same electrode in m_electrodes, m_places and m_mask, so the three must
    // keep the hookup's order. The shorter of the first two ends the loop.
    for (size_t i = 0; i < m_electrodes.size() && i < m_places.size(); ++i) {
        const Electrode& e = m_electrodes[i];
        HeadElectrodeMark mark{m_places[i], kUnused, {}};
        if (!e.unused) {
            const bool flagged = i < m_mask.size() && m_mask[i] != 0;
            // A missing connector wins over a flag: such an electrode stays grey and unlabelled
            // even when its mask entry is set.
            mark.fill = !e.connector ? kUnused : !flagged ? kGood : (m_nBlink % 2 ? kBright : kDark);
            if (e.connector)
                mark.label = e.name;
        }
        marks.push_back(mark);
    }
    const ViewServices* view = GetViewServices();
    const QFont font = view ? view->GetViewFont(ViewFont::Traces) : this->font();
    // Drawn into the off-screen bitmap and copied in one step. The copy has to cover the whole
    // client area, because WA_OpaquePaintEvent stops Qt from erasing the background.
    PaintHeadElectrodes(m_dc, client, frame, marks, FromQColor(palette().color(QPalette::Button)), font);
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_dc.GetImage(), QRect(0, 0, width(), height()));
}

// Clearing just the minimized bit lets a main window that was maximized come back maximized.
void COverscaleDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Activating the indicator never leaves the main window iconic.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_pOwner && m_pOwner->isMinimized())
        m_pOwner->setWindowState((m_pOwner->windowState() & ~Qt::WindowMinimized) | Qt::WindowNoState);
}
