/*
 * Runs the clip export window: a preview with overlays to select and drag, the settings popup, and
 * the export itself. m_nState decides what is shown and allowed: 0 for editing, 1 while an export
 * runs, 2 or 3 once it has ended, with only 2 offering the file. WM_CLIPEXPORT_PROGRESS and
 * WM_CLIPEXPORT_END bring the export's news, and m_csSurface guards the picture m_Surface. Create
 * must run before the window is used, and Destroy ends the threads before it saves the settings.
 */
#include "playback/ui/CWndVideoClipExport.h"

#include "core/CPerfTimer.h"
#include "core/FileUtils.h"
#include "core/log/CLogFile.h"
#include "core/messages/AppMessages.h"
#include "core/messages/CommandIds.h"
#include "core/messages/UserPrompts.h"
#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "core/ui/CPictureButton.h"
#include "core/ui/OpenUrl.h"
#include "core/ui/ShowInFileManager.h"
#include "core/ui/WindowPlacement.h"
#include "display/PaneRects.h"
#include "model/AppServices.h"
#include "playback/ClipExportJob.h"
#include "playback/ClipExportLog.h"
#include "playback/ClipExportStrings.h"
#include "playback/ui/CTabPopupDlg.h"
#include "playback/ui/CClipExportPage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QSlider>
#include <QUrl>

using namespace ClipExportStrings;

namespace {

const QString kSectionName = QString::fromLatin1(ClipExportModel::kSection);
// If closing waits longer than this for the export to end, the log says so.
constexpr qint64 kJoinWarningMs = 2000;
const QString kExportSection = QStringLiteral("VideoExport");
const QString kExportPath = QStringLiteral("Path");

} // namespace

// Outside the unnamed namespace: the resource's initialiser has external
// linkage.
static void InitClipPictures()
{
    // The end card.
    Q_INIT_RESOURCE(bitmaps);
}

// Registers the resource before reading from it. If the picture cannot be loaded, Qt's own move
// cursor takes its place; the picture's hot spot is its top left corner.
static QCursor LoadMoveCursor()
{
    Q_INIT_RESOURCE(pictures);
    const QPixmap picture(QStringLiteral(":/pictures/cursors/310.svg"));
    return picture.isNull() ? QCursor(Qt::SizeAllCursor) : QCursor(picture, 0, 0);
}

// A clock passed in is not owned and must outlive the window; without one the window uses its own.
CWndVideoClipExport::CWndVideoClipExport(PlayClock* clock)
    : m_pClock(clock ? clock : &m_steadyClock)
{
    // Time counts from here, so a first RequestPosition that comes within kPreviewIntervalMs waits
    // for the timer.
    m_lastDecodeMs = m_pClock->NowMs();
    m_messages.On(WM_TABPOPUP_SELCHANGE, [this](const AppMessageEvent&) {
        OnTabChanged();
        return 0;
    });
    m_messages.On(WM_CLIPEXPORT_PROGRESS, [this](const AppMessageEvent&) {
        if (m_pExport)
            m_Progress->setValue(m_pExport->TakeProgress());
        InvalidateItem(kItemPreview);
        return 0;
    });
    m_messages.On(WM_CLIPEXPORT_END, [this](const AppMessageEvent& e) {
        if (!m_pExport)
            return 0;
        // The thread is joined before the state moves on, so the closing buttons appear only when
        // it has ended. wParam carries the new state. The message box comes last because it
        // blocks, and by then the window already shows the result.
        m_pExport->Join();
        m_Progress->setValue(m_pExport->GetProgress());
        SetState(int(e.wParam()));
        if (const QString* text = e.payload<QString>(); text && !text->isEmpty())
            AfxMessageBox(*text, MB_OK);
        return 0;
    });
    RegisterCommands();
}

CWndVideoClipExport::~CWndVideoClipExport()
{
    Destroy();
    // The popup is a child of this window and its pages point back to it. Deleting it here, and
    // not in QWidget's destructor, lets the pages go while the window's members still exist.
    delete m_pTabPopup;
}

void CWndVideoClipExport::RegisterCommands()
{
    On(ID_WRITE, [this] { OnWrite(); });
    On(ID_CANCEL, [this] {
        // The flag is for work run by StartExport, Cancel for the clip export's thread. The state
        // stays 1 until the end is reported.
        m_bCancel = 1;
        if (m_pExport)
            m_pExport->Cancel();
    });
    On(ID_CLOSE, [this] { close(); });
    On(ID_SHOW_FOLDER, [this] {
        // A handler set from outside replaces the system's file manager; OnOpenWithPlayer does the
        // same with m_openFile.
        if (m_showInFolder)
            m_showInFolder(m_strFileName);
        else
            ShowInFileManager({m_strFileName}, this);
    });
    On(ID_OPEN, [this] { OnOpenWithPlayer(); });
    On(ID_PARAMETERS, [this] { ToggleTabPopup(); });
}

bool CWndVideoClipExport::OnCommand(UINT id)
{
    return CCommandMap::OnCommand(id);
}

bool CWndVideoClipExport::Create(QObject* view, const CVideoSegmentArray& segments, const CEegViewParams& params,
                                 const QString& documentTitle, QWidget* parent)
{
    m_pView = view;
    if (parent)
        setParent(parent, Qt::Tool);
    else
        setWindowFlags(Qt::Tool);
    // Qt no longer clears the background, so paintEvent has to fill the whole window itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // over the handles.
    setMouseTracking(true);
    m_Params = params;
    SetSegments(segments);
    CreateControls();
    InitClipPictures();
    // The defaults come first, so that whatever LoadSettings sets replaces them.
    SetDefaults();
    LoadSettings();
    m_moveCursor = LoadMoveCursor();

    // The popup is made after the settings are loaded, as its Create fills the pages from this
    // window's fields. m_pages must stay in page order: SelectOverlay and OnTabChanged use the
    // page number as its index.
    m_pTabPopup = new CTabPopupDlg;
    for (int page = 0; page < kPageCount; ++page) {
        CClipExportPage* p = CClipExportPage::Make(this, page);
        m_pages.push_back(p);
        m_pTabPopup->AddPage(p, p->GetDialogId());
    }
    m_pTabPopup->Create(this);
    m_pTabPopup->setWindowTitle(LoadStr(IDS_PARAMETERS));

    setWindowTitle(documentTitle + LoadStr(IDS_CAPTION_SUFFIX));
    // Left 12, top 9, 928 wide and 691 high, so that it ends at 940 and 700.
    const QRect defaultRect(12, 9, 940 - 12, 700 - 9);
    RestoreWindowPlacement(this, kSectionName, true, &defaultRect);
    // Destroy saves the placement only when this is set, so a window that never got this far does
    // not overwrite the stored one.
    m_created = true;
    RecalcLayout();
    RequestPosition(0);
    for (qsizetype i = 0; i < m_Segments.GetSize(); ++i) {
        ClipExportLog().Printf("segment %d\t %s -  %s\n", int(i), qPrintable(m_Segments[i]->m_begin.FormatForUser()),
                               qPrintable(m_Segments[i]->m_end.FormatForUser()));
    }
    return true;
}

void CWndVideoClipExport::CreateControls()
{
    m_Slider = new QSlider(Qt::Horizontal, this);
    m_Slider->setRange(0, kSliderRange);
    m_Slider->setValue(0);
    connect(m_Slider, &QSlider::valueChanged, this, &CWndVideoClipExport::OnSliderMoved);
    m_Progress = new QProgressBar(this);
    m_Progress->setRange(0, kSliderRange);
    m_Progress->setValue(0);
    m_Progress->setTextVisible(false);
    const struct {
        CPictureButton** button;
        UINT id;
        UINT text;
    } buttons[] = {
        {&m_btnWrite, ID_WRITE, IDS_WRITE},           {&m_btnCancel, ID_CANCEL, IDS_CANCEL},
        {&m_btnClose, ID_CLOSE, IDS_CLOSE},           {&m_btnShowFolder, ID_SHOW_FOLDER, IDS_SHOW_FOLDER},
        {&m_btnOpen, ID_OPEN, IDS_OPEN_WITH_PLAYER}, {&m_btnParameters, ID_PARAMETERS, IDS_PARAMETERS},
    };
    for (const auto& b : buttons) {
        auto* button = new CPictureButton(this);
        button->Create(LoadStr(b.text), QRect(), this, b.id);
        // The handler needs its own copy of the id, as the table is gone by the time of a click.
        // OnCommand then runs what RegisterCommands set for it.
        const UINT id = b.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
        *b.button = button;
    }
}

CPictureButton* CWndVideoClipExport::GetButton(UINT id) const
{
    switch (id) {
    case ID_WRITE:
        return m_btnWrite;
    case ID_CANCEL:
        return m_btnCancel;
    case ID_CLOSE:
        return m_btnClose;
    case ID_SHOW_FOLDER:
        return m_btnShowFolder;
    case ID_OPEN:
        return m_btnOpen;
    case ID_PARAMETERS:
        return m_btnParameters;
    default:
        return nullptr;
    }
}

// Places all controls and shows those that belong to the current state; SetState and each resize
// come through here.
void CWndVideoClipExport::RecalcLayout()
{
    // A resize may arrive before CreateControls, when there is nothing to place.
    if (!m_Slider)
        return;
    SetClientSize(CSize(width(), height()));
    const struct {
        QWidget* control;
        int item;
        bool shown;
    } controls[] = {
        {m_Slider, kItemSlider, m_nState == 0},
        {m_btnWrite, kItemWrite, m_nState == 0},
        {m_btnParameters, kItemParameters, m_nState == 0},
        {m_btnCancel, kItemCancel, m_nState == 1},
        {m_Progress, kItemProgress, m_nState == 1},
        {m_btnClose, kItemClose, m_nState == 2 || m_nState == 3},
        {m_btnOpen, kItemOpen, m_nState == 2},
        {m_btnShowFolder, kItemShowFolder, m_nState == 2},
    };
    for (const auto& c : controls) {
        QRect r = ToQRect(GetItemRect(c.item));
        // A caption longer than its place widens the button, away from the
        // side of the window it stands by.
        if (const auto* button = qobject_cast<const CPictureButton*>(c.control)) {
            const int need = button->sizeHint().width();
            if (r.width() < need) {
                // QRect's right() is the last column inside. A button at 800, 100 wide, in a
                // window of 928 ends at 899; if it needs 120, its left becomes 899 + 1 - 120 = 780
                // and its right edge stays.
                if (r.center().x() > width() / 2)
                    r.setLeft(r.right() + 1 - need);
                else
                    r.setWidth(need);
            }
        }
        c.control->setGeometry(r);
        c.control->setVisible(c.shown);
    }
    // Settings must not change under a running export.
    if (m_pTabPopup)
        m_pTabPopup->setEnabled(m_nState != 1);
    update();
}

void CWndVideoClipExport::SetState(int state)
{
    m_nState = state;
    RecalcLayout();
}

// Runs the work on a thread of its own and ends in state 2, or in 3 if m_bCancel was set by the
// time the work returned. The caller gets false, and nothing is started, outside state 0 or after
// Destroy.
bool CWndVideoClipExport::StartExport(std::function<void()> work)
{
    // A thread that was not joined yet must not be assigned over, as std::thread would then end
    // the program.
    if (m_nState != 0 || m_bDestroyed || m_hRecord.joinable())
        return false;
    m_bCancel = 0;
    SetState(1);
    m_hRecord = std::thread([this, work = std::move(work)] {
        work();
        const int state = m_bCancel ? 3 : 2;
        // Widgets may be touched only in the GUI thread, so the change of state is queued to it.
        // With the window as context, Qt drops the call if the window is gone.
        QMetaObject::invokeMethod(this, [this, state] { SetState(state); }, Qt::QueuedConnection);
    });
    return true;
}

void CWndVideoClipExport::OnWrite()
{
    if (m_nState != 0 || m_bDestroyed)
        return;
    // The suggested folder and name come from the record's file, so the record must have been
    // saved.
    if (m_strRecordPath.isEmpty()) {
        AfxMessageBox(LoadStr(IDS_SAVE_EEG_FIRST), MB_OK);
        return;
    }
    const QFileInfo record(m_strRecordPath);
    QString folder = record.absolutePath();
    const QString stored = GetProfileString(kExportSection, kExportPath);
    // The folder of the last export is preferred while it still exists; otherwise the record's own
    // is offered.
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        folder = stored;
    // completeBaseName cuts only the last suffix: "night.1.eeg" gives "night.1_.wmv", which
    // MakeNextNumberedFileName then works on.
    QString name = QDir(folder).filePath(record.completeBaseName() + QStringLiteral("_.wmv"));
    MakeNextNumberedFileName(name);
    FileDialogRequest request;
    request.title = LoadStr(IDS_SAVE_CLIP_AS);
    request.folder = folder;
    request.fileName = QFileInfo(name).fileName();
    request.filter = FileDialogFilter(LoadStr(IDS_CLIP_FILTER));
    request.defaultSuffix = QStringLiteral("wmv");
    const QString path = UserPrompts().SaveFileName(this, request);
    if (path.isEmpty())
        return;
    m_strFileName = path;
    // Kept before the export starts, so the folder is remembered even if the export is cancelled.
    WriteProfileString(kExportSection, kExportPath, QFileInfo(path).absolutePath());
    StartClipExport();
}

// Collects the settings into a job and starts the export thread with it. An m_pExport that exists,
// even one that has ended, makes it return false, and so does a thread of StartExport.
bool CWndVideoClipExport::StartClipExport()
{
    if (m_nState != 0 || m_bDestroyed || m_pExport || m_hRecord.joinable())
        return false;
    ClipExportJob job;
    // The job takes copied segments, and the composer works on a copy of the composition, so the
    // frames are not built from the model that the window paints with.
    job.segments = CopyClipSegments(m_Segments);
    job.width = EvenFrameSize(m_FrameSize.cx);
    job.height = EvenFrameSize(m_FrameSize.cy);
    job.fps = m_FPS;
    job.quality = m_Quality;
    job.ampAudio = m_nAmpAudio;
    job.description = ClipDescription(ProgramVersionText(), m_Quality, m_eeg_mashtab);
    job.outputPath = m_strFileName;
    job.events = m_EventMarks;
    job.intervals = m_IntervalMarks;
    std::shared_ptr<ClipExportModel> copy = MakeCompositionCopy();
    m_bCancel = 0;
    m_pExport = std::make_unique<ClipExportThread>(std::move(job), MakeClipComposer(std::move(copy), this), this);
    // The hook has to be in place before Start, or the first frames could pass without it.
    if (m_exportFrameHook)
        m_pExport->SetFrameHook(m_exportFrameHook);
    m_Progress->setValue(0);
    // State 1 disables the settings popup and stops paintEvent from composing, so it is set before
    // the thread begins.
    SetState(1);
    m_pExport->Start();
    return true;
}

// Ends the window's work once; closeEvent and the destructor both call it, and the second call
// returns at once. The threads are ended first because they refer to this window, and only then
// are the settings and the placement saved.
void CWndVideoClipExport::Destroy()
{
    if (m_bDestroyed)
        return;
    // From here on OnWrite, StartExport and StartClipExport refuse to begin.
    m_bDestroyed = true;
    m_bCancel = 1;
    CPerfTimer wait;
    if (m_pExport) {
        // Asked to stop before the wait, as Join alone would sit through the rest of the clip.
        m_pExport->Cancel();
        m_pExport->Join();
    }
    if (m_hRecord.joinable())
        m_hRecord.join();
    if (wait.GetElapsed() > kJoinWarningMs)
        MainLog().Printf("CWndVideoClipExport::OnDestroy() the export took %lld ms to end\n",
                         static_cast<long long>(wait.GetElapsed()));
    m_previewTimer.stop();
    if (m_pTabPopup)
        m_pTabPopup->hide();
    SaveSettings();
    if (m_created)
        SaveWindowPlacement(this, kSectionName);
}

void CWndVideoClipExport::closeEvent(QCloseEvent* event)
{
    event->accept();
    // The threads have ended before the view hears of the closing. The message is posted, so this
    // handler has returned by the time the view deletes the window.
    Destroy();
    // The view lets go of the window and deletes it.
    if (m_pView)
        postAppMessage(m_pView, WM_COMMAND, WPARAM(ID_VIDEO_CLIP), 0);
}

// Limits how often the preview is decoded. If the last decode is older than kPreviewIntervalMs,
// the position is shown at once; otherwise it waits for the timer, and a newer request replaces
// it. The age counts from the last decode, not from the last request, so a slider in steady motion
// still refreshes the picture.
void CWndVideoClipExport::RequestPosition(LONGLONG position)
{
    // A waiting older position is dropped, or it would later replace the newer one.
    m_previewTimer.stop();
    if (m_pClock->NowMs() - m_lastDecodeMs > kPreviewIntervalMs) {
        ShowPosition(position);
    } else {
        m_nPendingPosition = position;
        m_previewTimer.start(kPreviewIntervalMs, this);
    }
}

void CWndVideoClipExport::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_previewTimer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // A QBasicTimer repeats until stopped; here it should fire once.
    m_previewTimer.stop();
    ShowPosition(m_nPendingPosition);
}

void CWndVideoClipExport::ShowPosition(LONGLONG position)
{
    m_lastDecodeMs = m_pClock->NowMs();
    ++m_nDecodes;
    SetTime(position);
    update();
}

void CWndVideoClipExport::OnSliderMoved(int value)
{
    // Widened before the product, which could overflow an int. The slider's end, kSliderRange,
    // gives exactly m_nTotal, and its start gives 0.
    RequestPosition(LONGLONG(value) * m_nTotal / kSliderRange);
}

void CWndVideoClipExport::InvalidateItem(int n)
{
    QRect r = ToQRect(GetItemRect(n));
    // The margin takes in the sunken edge, which paintEvent draws one pixel outside the frame.
    update(r.adjusted(-3, -3, 3, 3));
}

void CWndVideoClipExport::InvalidateAll()
{
    RecalcLayout();
}

void CWndVideoClipExport::InvalidateSelection()
{
    if (m_pSelected)
        update(ToQRect(GetItemRect(kItemPreview)).adjusted(-3, -3, 3, 3));
}

void CWndVideoClipExport::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor face = palette().color(QPalette::Button);
    const CRect frame = GetItemRect(kItemPreview);
    const QRect target = ToQRect(frame);
    painter.fillRect(rect(), face);
    if (m_nState == 1) {
        // During an export nothing is composed here: the window copies the pixels m_Surface
        // already holds, if there are any, and the lock keeps them whole meanwhile. The outline is
        // left out too.
        const std::lock_guard lock(m_csSurface);
        if (m_Surface.HasPixels())
            painter.drawImage(target.topLeft(), m_Surface.GetImage(), QRect(0, 0, frame.Width(), frame.Height()));
    } else if (m_pPreview) {
        {
            const std::lock_guard lock(m_csSurface);
            // The frame is composed anew at each paint, which is why a changed setting needs only
            // an update to be seen.
            ComposeFrame(m_pPreview.get(), m_Surface);
            painter.drawImage(target.topLeft(), m_Surface.GetImage(), QRect(0, 0, frame.Width(), frame.Height()));
        }
        PaintOutline(painter);
    }
    // A sunken edge around the frame.
    const QRect edge = target.adjusted(-1, -1, 0, 0);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(edge.topLeft(), edge.topRight());
    painter.drawLine(edge.topLeft(), edge.bottomLeft());
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(edge.bottomLeft(), edge.bottomRight());
    painter.drawLine(edge.topRight(), edge.bottomRight());
}

void CWndVideoClipExport::PaintOutline(QPainter& painter)
{
    if (!m_pSelected)
        return;
    const CPoint origin = GetItemRect(kItemPreview).TopLeft();
    // m_rc is relative to the frame; the shifted copy is for drawing, while the labels show the
    // unshifted numbers.
    CRect r = m_pSelected->m_rc;
    r.OffsetRect(origin.x, origin.y);
    const QColor outline = ToQColor(kOutlineColour);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    // drawRect with a thin pen covers one pixel more than the width it is given. A rectangle from
    // 10 to 110 is 100 wide; given 99, the outline covers columns 10 to 109.
    painter.drawRect(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
    if (!m_bCaptured)
        return;
    painter.setFont(QApplication::font());
    const QFontMetrics metrics(painter.font());
    const auto label = [&](const QString& text, QPoint at, bool bottomRight) {
        // The text's bounds are measured from its baseline, so the box is moved to zero and given
        // the full line height before it is placed.
        QRect box = metrics.boundingRect(text);
        box.moveTo(0, 0);
        box.setHeight(metrics.height());
        if (bottomRight)
            box.moveBottomRight(at - QPoint(1, 1));
        else
            box.moveTopLeft(at);
        painter.fillRect(box, outline);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
    };
    const CRect& rc = m_pSelected->m_rc;
    label(QStringLiteral(" %1, %2 ").arg(rc.left).arg(rc.top), QPoint(r.left, r.top), false);
    label(QStringLiteral(" %1, %2 ").arg(rc.Width()).arg(rc.Height()), QPoint(r.right, r.bottom), true);
}

void CWndVideoClipExport::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RecalcLayout();
}

// Opposite corners share a diagonal cursor, as they resize along the same line. A mode that is not
// listed gets the arrow.
QCursor CWndVideoClipExport::CursorOfMode(int mode) const
{
    switch (mode) {
    case kDragTopLeft:
    case kDragBottomRight:
        return QCursor(Qt::SizeFDiagCursor);
    case kDragTop:
    case kDragBottom:
        return QCursor(Qt::SizeVerCursor);
    case kDragTopRight:
    case kDragBottomLeft:
        return QCursor(Qt::SizeBDiagCursor);
    case kDragMove:
        return m_moveCursor;
    case kDragLeft:
    case kDragRight:
    case kDragMarker:
        return QCursor(Qt::SizeHorCursor);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

void CWndVideoClipExport::SelectOverlay(CClipOverlay* overlay)
{
    // InvalidateSelection does nothing without a selection, so it is called on both sides of the
    // change: once for the old overlay and once for the new, either of which may be null.
    InvalidateSelection();
    m_pSelected = overlay;
    InvalidateSelection();
    // SelectPage does not tell the owner, so this does not come back as OnTabChanged.
    if (m_pTabPopup)
        m_pTabPopup->SelectPage(m_pages[size_t(PageOfOverlay(overlay))]);
}

void CWndVideoClipExport::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_nState != 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    const CPoint point(event->position().toPoint().x(), event->position().toPoint().y());
    const int mode = HitTestHandle(point);
    // A press on a sizing handle starts a drag; the range test relies on the handle modes being
    // consecutive from kDragLeft to kDragBottomLeft. Inside, a drag starts only if the overlay
    // found at the point is the selected one. Any other press just selects, so dragging a new
    // overlay takes a second press.
    if ((mode >= kDragLeft && mode <= kDragBottomLeft) ||
        ((mode == kDragMove || mode == kDragMarker) && HitTestOverlay(point) == m_pSelected)) {
        m_bCaptured = true;
    } else {
        SelectOverlay(HitTestOverlay(point));
        // Asked again because the selection has changed; the cursor below is set from the
        // resulting m_nDragMode.
        HitTestHandle(point);
    }
    m_ptLast = point;
    setCursor(CursorOfMode(m_nDragMode));
}

void CWndVideoClipExport::mouseMoveEvent(QMouseEvent* event)
{
    const CPoint point(event->position().toPoint().x(), event->position().toPoint().y());
    if (m_bCaptured) {
        DragTo(point);
        update();
    } else {
        HitTestHandle(point);
    }
    setCursor(CursorOfMode(m_nDragMode));
}

void CWndVideoClipExport::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_bCaptured) {
        m_bCaptured = false;
        // Repaints without the position and size labels, which are drawn only during a drag.
        update();
    }
    QWidget::mouseReleaseEvent(event);
}

void CWndVideoClipExport::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Opens the settings popup only while editing; one that is already open is left alone.
    if (m_pTabPopup && m_pTabPopup->isHidden() && m_nState == 0)
        m_pTabPopup->show();
    QWidget::mouseDoubleClickEvent(event);
}

void CWndVideoClipExport::OnTabChanged()
{
    if (!m_pTabPopup)
        return;
    for (int page = 0; page < kPageCount; ++page) {
        if (m_pages[size_t(page)] != m_pTabPopup->GetCurrentPage())
            continue;
        CClipOverlay* overlay = OverlayOfPage(page);
        // A page without an overlay leaves the selection as it is. m_pSelected is set directly, as
        // SelectOverlay would select a page in the popup again.
        if (overlay && overlay != m_pSelected) {
            InvalidateSelection();
            m_pSelected = overlay;
            InvalidateSelection();
        }
    }
}

void CWndVideoClipExport::ToggleTabPopup()
{
    if (!m_pTabPopup)
        return;
    // Hiding keeps the pages and the current tab; the next show loads their values again.
    if (m_pTabPopup->isVisible())
        m_pTabPopup->hide();
    else
        m_pTabPopup->show();
}

void CWndVideoClipExport::OnOpenWithPlayer()
{
    // The file may have been moved or deleted since the export, so it is looked for before a
    // player is started.
    if (!m_strFileName.isEmpty() && QFileInfo::exists(m_strFileName)) {
        if (m_openFile)
            m_openFile(m_strFileName);
        else
            OpenUrl(QUrl::fromLocalFile(m_strFileName));
        return;
    }
    QString text = LoadStr(IDS_FILE_MISSING);
    // The name is put in by plain replacement and not as a printf argument, so percent signs in it
    // do no harm.
    text.replace(QStringLiteral("%s"), m_strFileName);
    AfxMessageBox(text, MB_OK | MB_ICONWARNING);
}
