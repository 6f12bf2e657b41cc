// The view's selection: stretches of the record marked with the mouse, as
// pairs of record pixels that the document keeps as times; copying them as
// text and a picture, to a file, deleting, inverting and making a new
// record of them.

#include "display/ui/CVmView.h"

#include "core/messages/CommandIds.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "display/EegPagePainter.h"
#include "display/SelectionText.h"
#include "display/ViewServices.h"
#include "display/ui/EEGWnd.h"
#include "storage/CVmDoc.h"
#include "storage/SaveProgress.h"
#include "storage/StorageStrings.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>

namespace {

constexpr UINT IDS_UNSUPPORTED_EXTENSION = 2580;
constexpr UINT IDS_COPY_FILE_FILTER = 2581;
constexpr UINT IDS_TOO_LARGE_FOR_CLIPBOARD = 40000;
constexpr UINT IDS_COPYING_SELECTION = 40001;
constexpr UINT IDS_CANNOT_WRITE_COPY = 40002;
constexpr UINT IDS_EDF_NOT_SUPPORTED = 40005;
// Pixels from either side of the pane where a drag stops extending the selection and scrolls the
// record instead.
constexpr int kEdgeMargin = 2;
constexpr int kEdgeSpeed = 100;

} // namespace

void CVmView::RegisterSelectionCommands()
{
    // Captures only the view's pointer and is copied into the update handlers below, so it may
    // outlive this call.
    const auto notEmpty = [this] { return m_pDoc && !m_pDoc->IsEmpty(); };
    On(ID_EDIT_SELECT_ALL, [this] { OnSelectAll(); });
    CCommandMap::OnUpdate(ID_EDIT_SELECT_ALL, [](CCmdUI& ui) { ui.Enable(); });
    On(ID_EDIT_COPY, [this] { OnEditCopy(); });
    CCommandMap::OnUpdate(ID_EDIT_COPY, [this, notEmpty](CCmdUI& ui) { ui.Enable(notEmpty() && HasSelection()); });
    On(ID_COPY_TO_FILE, [this] { OnCopyToFile(); });
    CCommandMap::OnUpdate(ID_COPY_TO_FILE, [this, notEmpty](CCmdUI& ui) { ui.Enable(notEmpty() && HasSelection()); });
    // Both ids share one handler. Selected events are enough to enable them, because
    // OnDeleteSelection deletes the events when no stretch is marked.
    for (UINT id : {ID_DELETE_SELECTION, ID_EDIT_DELETE}) {
        On(id, [this] { OnDeleteSelection(); });
        CCommandMap::OnUpdate(id, [this](CCmdUI& ui) {
            ui.Enable(!m_Display.IsLive() && (HasSelection() || !m_Display.m_SelectedEvents.empty()));
        });
    }
    On(ID_INVERT_SELECTION, [this] { OnInvertSelection(); });
    CCommandMap::OnUpdate(ID_INVERT_SELECTION, [this](CCmdUI& ui) { ui.Enable(!m_Display.IsLive() && HasSelection()); });
    On(ID_NEW_FROM_SELECTION, [this] { OnNewFromSelection(); });
    CCommandMap::OnUpdate(ID_NEW_FROM_SELECTION, [this](CCmdUI& ui) { ui.Enable(!m_Display.IsLive() && HasSelection()); });
    // Nothing writes EDF: neither the export nor the review program that
    // would be handed an EDF file can run.
    CCommandMap::OnUpdate(ID_EXPORT_EDF, [](CCmdUI& ui) { ui.Enable(false); });
    CCommandMap::OnUpdate(ID_REVIEW_PROGRAM, [](CCmdUI& ui) { ui.Enable(false); });
}

// --- the selection ---

void CVmView::InvalidatePaneStrip(std::int64_t from, std::int64_t to)
{
    // Record pixels become pane pixels by taking off the scroll position, and are clamped while
    // still 64 bits wide, so the later cast to int cannot overflow. With scroll 1000 and width
    // 800, a strip from 900 to 1200 becomes 0 to 200. A strip wholly outside the pane shrinks to
    // nothing and repaints nothing.
    const std::int64_t width = m_wndEeg->width();
    const std::int64_t a = std::clamp<std::int64_t>(std::min(from, to) - m_Display.m_nScrollX, 0, width);
    const std::int64_t b = std::clamp<std::int64_t>(std::max(from, to) - m_Display.m_nScrollX, 0, width);
    if (b > a)
        m_wndEeg->update(int(a), 0, int(b - a), m_wndEeg->height());
}

// Opens a new pair at record pixel x, replacing the old pairs when clear is set and adding to them
// otherwise. The document's copy is emptied in both cases; the ExtendSelection that follows writes
// all pairs back to it as times.
void CVmView::StartSelection(std::int64_t x, bool clear)
{
    m_SelectedIntervals.clear();
    ClearMeasurement();
    x = std::min(x, GetTotalWidth());
    // Must come before StartRange: ClearSelection needs the old pairs to know which strips to
    // repaint.
    if (clear)
        ClearSelection();
    m_Display.m_Selection.StartRange(x, clear);
    m_bValuesDirty = true;
    m_bIntervalsDirty = true;
    if (m_pDoc)
        m_pDoc->m_Selection.RemoveAll();
}

// Moves the end of the last pair to x; its beginning stays put. Dragging left of the beginning
// leaves a pair with its end before its beginning, so readers must order the two themselves, as
// SelectionToRange does.
void CVmView::ExtendSelection(std::int64_t x)
{
    m_SelectedIntervals.clear();
    x = std::min(x, GetTotalWidth());
    CSampleRangeList& selection = m_Display.m_Selection;
    if (!selection.IsEmpty()) {
        // Read before SetEnd overwrites it: only the strip between the old and the new end changes
        // its look. Moving the end from 500 to 520 repaints those 20 pixels.
        const std::int64_t end = selection.GetAt(selection.GetSize() - 1).m_nEnd;
        selection.SetEnd(x);
        InvalidatePaneStrip(end, x);
    } else {
        StartSelection(x, true);
    }
    MarkAnalysisDirty();
    m_bValuesDirty = true;
    m_bIntervalsDirty = true;
    // Rewrites the document's whole list, not just the last pair, which also restores the earlier
    // pairs that StartSelection dropped from it.
    if (m_pDoc)
        SelectionToRange(m_pDoc->m_Selection);
}

void CVmView::ClearSelection()
{
    CSampleRangeList& selection = m_Display.m_Selection;
    if (selection.IsEmpty())
        return;
    // The strips are repainted from this copy, since the list itself is already empty by then.
    const CSampleRangeList old(selection);
    selection.RemoveAll();
    for (qsizetype i = 0; i < old.GetSize(); ++i)
        InvalidatePaneStrip(old.GetAt(i).m_nBegin - 2, old.GetAt(i).m_nEnd);
    // The document's copy would bring it back at the next reload.
    if (m_pDoc)
        m_pDoc->m_Selection.RemoveAll();
    m_bIntervalsDirty = true;
    MarkAnalysisDirty();
}

// Marks the given times as the selection, or adds them when replace is false. The list must not be
// the document's own m_Selection: StartSelection empties that one on the first turn of the loop.
void CVmView::SetSelection(const ARange& times, bool replace)
{
    if (times.IsEmpty()) {
        ClearSelection();
        return;
    }
    // Held only after the empty case has returned, so that each hold here meets its ResumePlayback
    // at the end.
    PausePlayback();
    const std::int64_t x1 = TimeToPixel(times.GetAt(0)->m_begin);
    const std::int64_t x2 = TimeToPixel(times.GetAt(times.GetSize() - 1)->m_end);
    const std::int64_t width = m_wndEeg->width();
    // Scrolls only when the selection lies wholly outside the pane. With width 800 and scroll
    // 6000, a selection ending at 5000 asks for scroll 4600, which puts that end in the middle.
    if (x2 < m_Display.m_nScrollX)
        ScrollTo(x2 - width / 2);
    else if (x1 > m_Display.m_nScrollX + width)
        ScrollTo(x1 - width / 2);
    for (qsizetype i = 0; i < times.GetSize(); ++i) {
        // Only the first range may clear; with replace passed on every turn, each range would wipe
        // out the one before.
        StartSelection(TimeToPixel(times.GetAt(i)->m_begin), replace && i == 0);
        ExtendSelection(TimeToPixel(times.GetAt(i)->m_end));
    }
    ResumePlayback();
}

// Rebuilds the pixel pairs from times. Unlike SetSelection it neither scrolls, repaints, marks
// values for measuring again nor writes to the document, so the caller sees to whatever of that it
// needs.
void CVmView::RestoreSelection(const ARange& range)
{
    CSampleRangeList& selection = m_Display.m_Selection;
    selection.RemoveAll();
    for (qsizetype i = 0; i < range.GetSize(); ++i)
        selection.Add(TimeToPixel(range.GetAt(i)->m_begin), TimeToPixel(range.GetAt(i)->m_end));
}

void CVmView::SelectionToRange(ARange& out) const
{
    out.RemoveAll();
    const CSampleRangeList& selection = m_Display.m_Selection;
    for (qsizetype i = 0; i < selection.GetSize(); ++i) {
        const CSampleRange& pair = selection.GetAt(i);
        // A pair dragged leftwards, say from 500 to 300, has its later time first; the ranges
        // handed out always run forwards.
        const COleDateTime a = XToTime(pair.m_nBegin), b = XToTime(pair.m_nEnd);
        out.AddRange(std::min(a, b), std::max(a, b));
    }
}

bool CVmView::HasSelection() const
{
    // The length decides, not the number of pairs: a pair whose ends coincide is in the list but
    // selects nothing.
    return m_Display.m_Selection.GetLength() != 0;
}

void CVmView::SelectionToText(QString& out)
{
    out = QString::fromUtf8(SelectionText::ToText(m_Display, m_Display.m_Selection));
}

// --- the pane's mouse ---

bool CVmView::OnPaneSelectionMouse(QMouseEvent* event)
{
    // True means the event is used up here; false leaves it to the caller.
    if (m_Display.IsLive() || !m_pDoc)
        return false;
    const QPoint at = event->position().toPoint();
    const Qt::KeyboardModifiers keys = event->modifiers();
    CSampleRangeList& selection = m_Display.m_Selection;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (event->button() != Qt::LeftButton)
            return false;
        if (!m_Display.m_SelectedEvents.empty())
            SelectEvent(nullptr, false);
        // The scale marker, measuring and the follow position take the
        // press here once they are there.
        if (IsMouseScrollMode())
            return true;
        // Pane pixels plus the scroll position give record pixels, the unit the selection is kept
        // in.
        const std::int64_t x = m_Display.m_nScrollX + at.x();
        bool replace = true;
        // With something already marked, Shift moves the last pair's end and Control adds a pair.
        // Without it, the keys make no difference and the press starts a fresh selection.
        if (!selection.IsEmpty()) {
            if (keys.testFlag(Qt::ShiftModifier)) {
                ExtendSelection(x);
                return true;
            }
            replace = !keys.testFlag(Qt::ControlModifier);
        }
        StartSelection(x, replace);
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_bButtonDown || !(event->buttons() & Qt::LeftButton) || IsMouseScrollMode())
            return false;
        // With nothing marked, a drag with Shift or Control held starts no selection; otherwise
        // ExtendSelection would begin one here.
        if (selection.IsEmpty() && (keys & (Qt::ShiftModifier | Qt::ControlModifier)))
            return false;
        const int width = m_wndEeg->width();
        // In a pane 800 wide, x from 798 scrolls forwards, x up to 2 scrolls back, and 3 to 797
        // extends the selection with the speed set to zero.
        if (at.x() >= width - kEdgeMargin) {
            StartAnimation(kEdgeSpeed);
        } else if (at.x() <= kEdgeMargin) {
            StartAnimation(-kEdgeSpeed);
        } else {
            StartAnimation(0);
            ExtendSelection(m_Display.m_nScrollX + at.x());
            if (ViewServices* services = GetViewServices()) {
                // The hint shows the length of all pairs together. COleDateTimeSpan counts in
                // days, hence the division: 400 pixels at 200 per second are 2 seconds, or 2/86400
                // of a day.
                const double seconds = double(selection.GetLength()) / GetPixelsPerSecond();
                services->ShowCursorHint(FormatSpan(COleDateTimeSpan(seconds / 86400.0)),
                                         m_wndEeg->mapToGlobal(QPoint(at.x(), at.y() - 3)));
            }
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (event->button() == Qt::LeftButton)
            if (ViewServices* services = GetViewServices())
                services->HideCursorHint();
        return false;
    case QEvent::MouseButtonDblClick:
        return event->button() == Qt::LeftButton && SelectIntervalAt(at.x());
    default:
        return false;
    }
}

// --- the commands ---

void CVmView::OnSelectAll()
{
    // The command works as a switch: with anything selected it clears instead.
    if (HasSelection() || !m_pDoc) {
        ClearSelection();
        return;
    }
    ARange all;
    m_pDoc->SelectAll(all);
    SetSelection(all, true);
}

// Draws the selection for the clipboard. Returns a null image unless there is exactly one pair,
// wider than zero and below kMaxPictureWidth; OnEditCopy then offers the text alone.
QImage CVmView::RenderClipboardPicture()
{
    const CSampleRangeList& selection = m_Display.m_Selection;
    if (selection.GetSize() != 1)
        return {};
    const CSampleRange& pair = selection.GetAt(0);
    const std::int64_t begin = std::min(pair.m_nBegin, pair.m_nEnd);
    const std::int64_t width = std::max(pair.m_nBegin, pair.m_nEnd) - begin;
    if (width <= 0 || width >= kMaxPictureWidth)
        return {};
    const EegPageStyle style = ClipboardPageStyle(GetPixelsPerSecond());
    EegPagePainter page(m_Display, style);
    // Names left of the traces, events above and times below them, as the
    // drawing puts them outside its rectangle.
    const int left = page.NameColumnWidth();
    const int top = QFontMetrics(style.nameFont).height();
    const int paneHeight = std::max(m_wndEeg->height(), 1);
    QImage image(left + int(width), top + paneHeight + page.TimeLabelHeight(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the margins around the traces are not all drawn
    // over.
    image.fill(Qt::white);
    QPainter painter(&image);
    page.Draw(painter, QRect(left, top, int(width), paneHeight), {{begin, begin + width}});
    return image;
}

void CVmView::OnEditCopy()
{
    if (!HasSelection())
        return;
    const std::vector<SelectionBlock> blocks = SelectionText::Blocks(m_Display, m_Display.m_Selection);
    const auto tooLarge = [] {
        AfxMessageBox(LoadStr(IDS_TOO_LARGE_FOR_CLIPBOARD).arg(LoadStr(ID_COPY_TO_FILE).section(u'\n', -1)),
                      MB_OK | MB_ICONWARNING);
    };
    // The least size the text can have is checked first, so a hopeless copy is refused before any
    // text is built. The exact size is checked piece by piece below.
    if (SelectionText::MinimumSize(m_Display, blocks) > kMaxClipboardText) {
        tooLarge();
        return;
    }
    QByteArray text;
    if (!SelectionText::Write(m_Display, blocks, true, [&text](const QByteArray& piece, std::int64_t) {
            text += piece;
            // False stops Write, which then reports failure, and the partial text is dropped.
            return text.size() <= kMaxClipboardText;
        })) {
        tooLarge();
        return;
    }
    auto* data = new QMimeData;
    data->setText(QString::fromUtf8(text));
    const QImage picture = RenderClipboardPicture();
    if (!picture.isNull())
        data->setImageData(picture);
    // The clipboard takes ownership of data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

void CVmView::OnCopyToFile()
{
    if (!HasSelection() || !m_pDoc)
        return;
    FileDialogRequest request;
    request.title = LoadStr(ID_COPY_TO_FILE).section(u'\n', 0, 0);
    const QFileInfo doc(m_pDoc->GetPathName());
    request.folder = m_pDoc->GetPathName().isEmpty() ? QString() : doc.absolutePath();
    // Only the last suffix goes: a title "night.one.abc" suggests "night.one_export".
    request.fileName = QFileInfo(m_pDoc->GetTitle()).completeBaseName() + QStringLiteral("_export");
    request.filter = FileDialogFilter(LoadStr(IDS_COPY_FILE_FILTER));
    request.defaultSuffix = QString::fromLatin1(CVmDoc::kContainerExtension);
    const QString path = UserPrompts().SaveFileName(this, request);
    if (!path.isEmpty())
        CopySelectionToFile(path);
}

void CVmView::CopySelectionToFile(const QString& path)
{
    if (!HasSelection() || !m_pDoc)
        return;
    // The extensions as the filter offers them, case and all.
    const QString extension = QFileInfo(path).suffix();
    if (extension == QLatin1String(CVmDoc::kContainerExtension) || extension == QLatin1String(CVmDoc::kLegacyExtension)) {
        ARange keep;
        SelectionToRange(keep);
        // The cut is made in a temporary document, so the open record keeps everything.
        CVmDoc copy;
        copy.CopyAllFrom(*m_pDoc);
        copy.CropToRanges(keep);
        copy.OnSaveDocument4(path);
    } else if (extension == QLatin1String("txt")) {
        CopySelectionToTextFile(path);
    } else if (extension == QLatin1String("edf")) {
        AfxMessageBox(IDS_EDF_NOT_SUPPORTED, MB_OK | MB_ICONWARNING);
    } else {
        AfxMessageBox(IDS_UNSUPPORTED_EXTENSION);
    }
}

// Returns true only once the file is committed. A failure shows a message; stopping through the
// progress does not.
bool CVmView::CopySelectionToTextFile(const QString& path)
{
    const std::vector<SelectionBlock> blocks = SelectionText::Blocks(m_Display, m_Display.m_Selection);
    // A new file replaces the old one only when it is whole.
    QSaveFile file(path);
    const auto failed = [&] {
        AfxMessageBox(LoadStr(IDS_CANNOT_WRITE_COPY).arg(QDir::toNativeSeparators(path), file.errorString()),
                      MB_OK | MB_ICONERROR);
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    std::unique_ptr<CSaveProgress> progress = CreateSaveProgress();
    if (progress)
        progress->Start(LoadStr(IDS_COPYING_SELECTION).arg(QFileInfo(path).fileName()),
                        double(SelectionText::MinimumSize(m_Display, blocks)));
    // Write returns false both for a failed write and for a stop asked for by the progress; this
    // flag tells them apart.
    bool writeFailed = false;
    const bool whole = SelectionText::Write(m_Display, blocks, false, [&](const QByteArray& piece, std::int64_t) {
        if (file.write(piece) != piece.size()) {
            writeFailed = true;
            return false;
        }
        return !(progress && progress->Step(double(piece.size())));
    });
    if (progress)
        progress->Finish();
    if (writeFailed)
        return failed();
    if (!whole) {
        file.cancelWriting();
        return false;
    }
    return file.commit() || failed();
}

void CVmView::OnDeleteSelection()
{
    if (!m_pDoc || m_Display.IsLive())
        return;
    if (!HasSelection()) {
        if (!m_Display.m_SelectedEvents.empty())
            OnDeleteEvents();
        return;
    }
    m_pDoc->AutoSave(1, LoadStr(IDS_UNDO_DELETE_EEG));
    // Kept as a time, because the cut shifts the record's pixels and the old scroll position would
    // show another place.
    const COleDateTime left = GetTimeAt(0);
    ARange keep;
    SelectionToRange(keep);
    // Turns the stretches to delete into those to keep, which is what CropToRanges takes.
    m_pDoc->InvertSelection(keep);
    // The reload that follows the cut must not bring the selection back.
    m_pDoc->m_Selection.RemoveAll();
    m_pDoc->CropToRanges(keep);
    ClearSelection();
    const std::int64_t x = TimeToPixel(left);
    const std::int64_t scroll = m_Display.m_nScrollX;
    const std::int64_t width = m_wndEeg->width();
    // Brings the old left edge back into view, 4 pixels inside the nearer side. With scroll 1200
    // and x at 1000 it scrolls by -204 to 996, leaving x at pane pixel 4.
    if (x < scroll + 4)
        ScrollBy(x - scroll - 4);
    else if (x > scroll + width - 4)
        ScrollBy(x - scroll - width + 4);
    m_pDoc->AutoSave(2, LoadStr(IDS_REDO_DELETE_EEG));
}

void CVmView::OnInvertSelection()
{
    if (!m_pDoc || !HasSelection())
        return;
    ARange times;
    SelectionToRange(times);
    m_pDoc->InvertSelection(times);
    // SetSelection may scroll to show the new ranges; the saved position is put back afterwards so
    // the view stays where it was.
    const std::int64_t scroll = m_Display.m_nScrollX;
    SetSelection(times, true);
    ScrollTo(scroll);
}

void CVmView::OnNewFromSelection()
{
    if (!m_pDoc || !HasSelection())
        return;
    ViewServices* services = GetViewServices();
    CVmDoc* doc = services ? services->NewDocument() : nullptr;
    if (!doc)
        return;
    // Times, unlike pixels, do not depend on this view's scale, so they also hold in the new
    // document. It must be filled before it is cropped.
    ARange keep;
    SelectionToRange(keep);
    doc->CopyAllFrom(*m_pDoc);
    doc->CropToRanges(keep);
}
