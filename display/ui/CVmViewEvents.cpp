// The view's events: inserting (with the states and their warnings, the
// hyperventilation minutes while live), selecting, dragging, editing,
// renaming and deleting them, each change of the record an undo step, and
// the rows of the events list.

#include "display/ui/CVmView.h"

#include "core/messages/AppMessages.h"
#include "core/messages/CommandIds.h"
#include "core/messages/UpdateHints.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "core/ui/Clipboard.h"
#include "core/ui/CommandActions.h"
#include "display/DisplayStrings.h"
#include "display/PaneRects.h"
#include "display/ViewServices.h"
#include "display/ui/EEGWnd.h"
#include "display/ui/EventListModel.h"
#include "display/ui/FocusSaver.h"
#include "model/AppServices.h"
#include "model/EventClassification.h"
#include "model/EventStringIds.h"
#include "model/ui/CEventDlg.h"
#include "model/ui/DialogRunner.h"
#include "storage/CVmDoc.h"
#include "storage/Recorder.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

// Outside a recording, each change of the record's events is bracketed by two AutoSave calls: 1
// with the undo text just before the change, 2 with the redo text once it is complete. Between
// them the document is marked modified and the display's events are sorted again. The lists are
// not rebuilt on the spot: m_nEventsDirty records what is stale, and UpdateEventList works it off
// later. While live, inserted events go to the recorder instead, without an undo step.
constexpr UINT IDS_UNDO_DELETE_EVENT = 341;
constexpr UINT IDS_REDO_DELETE_EVENT = 342;
constexpr UINT IDS_UNDO_MODIFY_EVENT = 343;
constexpr UINT IDS_REDO_MODIFY_EVENT = 344;
constexpr UINT IDS_UNDO_INSERT_EVENT = 349;
constexpr UINT IDS_REDO_INSERT_EVENT = 350;
constexpr UINT IDS_PATIENT_BUTTON = 275;
constexpr int kHyperventilationMinuteMs = 60000;
constexpr ulong kDragDelayMs = 300;
// Both ends of the id range count, hence the + 1.
constexpr int kMaxMenuTemplates = int(ID_EVENT_TEMPLATE_LAST - ID_EVENT_TEMPLATE_FIRST + 1);

// The last text typed into the insert dialog, for all views.
QString& LastInsertText()
{
    static QString text;
    // The default is loaded on first use and again whenever the text was left empty. The caller
    // gets a reference, through which OnInsertEventDialog stores the new text.
    if (text.isEmpty())
        text = LoadStr(IDS_NEW_EVENT);
    return text;
}

} // namespace

void CVmView::RegisterEventCommands()
{
    // The list model and the timer must exist before events are inserted live or the list is
    // updated, as InsertEvent and UpdateEventList use them without a check.
    m_pEventList = std::make_unique<EventListModel>(*this);
    m_pHvTimer = new QTimer(this);
    m_pHvTimer->setInterval(kHyperventilationMinuteMs);
    connect(m_pHvTimer, &QTimer::timeout, this, [this] { OnHyperventilationMinute(); });
    m_messages.On(WM_VIEW_PATIENT_EVENT, [this](const AppMessageEvent&) {
        // The event carries no time, so InsertEvent gives it the current one while live.
        CVmEvent e;
        e.m_strLabel = LoadStr(IDS_PATIENT_BUTTON);
        InsertEvent(&e);
        return LRESULT(0);
    });

    const auto notEmpty = [this] { return m_pDoc && !m_pDoc->IsEmpty(); };
    On(ID_EVENT_INSERT, [this] { OnInsertEventDialog(); });
    CCommandMap::OnUpdate(ID_EVENT_INSERT, [notEmpty](CCmdUI& ui) { ui.Enable(notEmpty()); });
    On(ID_EVENT_EDIT, [this] { OnEditEvent(); });
    CCommandMap::OnUpdate(ID_EVENT_EDIT, [this](CCmdUI& ui) { ui.Enable(EditableSelectedEvent() != nullptr); });
    On(ID_EVENT_RENAME, [this] {
        if (CanRenameEvent()) {
            // This just notes the event. Marking the list dirty makes UpdateEventList run, and
            // that asks the list to open its editor on the event's row.
            m_pRenameEvent = EditableSelectedEvent();
            MarkEventsDirty(2);
        }
    });
    CCommandMap::OnUpdate(ID_EVENT_RENAME, [this](CCmdUI& ui) { ui.Enable(CanRenameEvent()); });
    On(ID_EVENT_DELETE, [this] { OnDeleteEvents(); });
    CCommandMap::OnUpdate(ID_EVENT_DELETE, [this](CCmdUI& ui) {
        const auto& selected = m_Display.m_SelectedEvents;
        // The same conditions as in OnDeleteEvents: one stimulus in the selection blocks the whole
        // command.
        ui.Enable(!m_Display.IsLive() && !selected.empty()
                  && std::all_of(selected.begin(), selected.end(),
                                 [](const CVmEvent* e) { return e->IsNotStimulus(); }));
    });

    // The states go straight into the recording.
    struct State {
        UINT id;
        int group;
        int value;
    };
    for (const State& s : {State{ID_EVENT_AWAKE, CVmEvent::kVigilance, 0},
                           State{ID_EVENT_DROWSY, CVmEvent::kVigilance, 1},
                           State{ID_EVENT_SLEEP, CVmEvent::kVigilance, 2},
                           State{ID_EVENT_EYES_OPEN, CVmEvent::kEyes, 1},
                           State{ID_EVENT_EYES_CLOSED, CVmEvent::kEyes, 0}}) {
        On(s.id, [this, s] { OnStateCommand(s.group, s.value); });
        CCommandMap::OnUpdate(s.id, [this, s](CCmdUI& ui) {
            const Recorder* recorder = m_Display.m_pRecorder;
            ui.Enable(recorder != nullptr);
            // Without a recorder there is no current state, so nothing is checked.
            ui.SetCheck(recorder && recorder->GetEventStates().GetStateValue(s.group) == s.value ? 1 : 0);
        });
    }
    On(ID_EVENT_HYPERVENTILATION, [this] {
        CVmEvent e;
        e.m_strLabel = LoadStr(IDS_EVENT_HV);
        InsertEvent(&e);
    });
    CCommandMap::OnUpdate(ID_EVENT_HYPERVENTILATION, [this, notEmpty](CCmdUI& ui) {
        const Recorder* recorder = m_Display.m_pRecorder;
        ui.Enable(recorder != nullptr || notEmpty());
        // A state value of -1 means that hyperventilation is not running.
        ui.SetCheck(recorder && recorder->GetEventStates().GetStateValue(CVmEvent::kHyperventilation) != -1);
    });

    // The loop relies on ID_EVENT_NEW standing before the template ids; OnInsertMenuEvent tells
    // the ids apart.
    for (UINT id = ID_EVENT_NEW; id <= ID_EVENT_TEMPLATE_LAST; ++id) {
        On(id, [this, id] { OnInsertMenuEvent(id); });
        CCommandMap::OnUpdate(id, [notEmpty](CCmdUI& ui) { ui.Enable(notEmpty()); });
    }

    On(ID_COPY_EVENT_LIST, [this] { CopyTextToClipboard(EventListText()); });
    CCommandMap::OnUpdate(ID_COPY_EVENT_LIST, [this](CCmdUI& ui) { ui.Enable(m_pDoc && m_pDoc->m_Events.GetSize() > 0); });
    // The events summary window is not part of the build yet.
    CCommandMap::OnUpdate(ID_EXPORT_EVENTS_SUMMARY, [](CCmdUI& ui) { ui.Enable(false); });
}

// --- inserting ---

void CVmView::InsertEvent(CVmEvent* source)
{
    if (!source || !m_pDoc)
        return;
    // Templates and dialogs keep their own event.
    CRefPtr<CVmEvent> e(new CVmEvent);
    e->Copy(*source);
    // A label recognised as a state overrides whatever group and value the source carried;
    // otherwise those copied from the source stay.
    int group = 0, value = 0;
    if (ClassifyEventText(e->m_strLabel, &group, &value)) {
        e->m_nStateGroup = group;
        e->m_nStateValue = value;
    }
    // The comparison must come before the last state is overwritten below. A group of -1 means no
    // state to compare with. The warning informs the user but does not stop the insertion.
    if (m_nLastStateGroup != -1 && e->m_nStateGroup == m_nLastStateGroup
        && e->m_nStateValue == m_nLastStateValue) {
        if (const UINT warning = RepeatedStateWarning(e->m_nStateGroup, e->m_nStateValue))
            AfxMessageBox(warning, MB_OK | MB_ICONWARNING);
    }
    m_nLastStateGroup = e->m_nStateGroup;
    m_nLastStateValue = e->m_nStateValue;

    if (Recorder* recorder = m_Display.m_pRecorder) {
        if (e->m_nStateGroup == CVmEvent::kHyperventilation) {
            // Negating the current value makes the same command start and stop hyperventilation:
            // -1 (off) becomes 1 and starts the minute timer from zero, 1 becomes -1 and stops it.
            e->m_nStateValue = -recorder->GetEventStates().GetStateValue(CVmEvent::kHyperventilation);
            if (e->m_nStateValue == 1) {
                m_nHvMinutes = 0;
                m_pHvTimer->start();
            } else {
                m_pHvTimer->stop();
            }
        }
        // A time of zero stands for "none given".
        if (e->m_time.m_dt == 0.0)
            e->m_time = AppGetTime();
        const int index = recorder->AddEvent(e.get());
        // The recorder's own entry is kept, not the local event, because OnAddEventNotify later
        // hands this pointer to RemoveEvent.
        m_pLastInserted = recorder->GetEvents()[index];
        m_bLastInsertedLive = true;
        const CRect label = m_Display.GetEventRect(m_pLastInserted.get());
        // Repaints a strip at the top of the pane, one label high over the full width; the maximum
        // keeps it at least one pixel high if the label's rectangle is empty.
        m_wndEeg->update(0, 0, m_wndEeg->width(), std::max(label.Height(), 1));
    } else {
        // Outside a recording there is no "now", so an event without a time lands in the middle of
        // the visible pane.
        if (e->m_time.m_dt == 0.0)
            e->m_time = GetTimeAt(m_wndEeg->width() / 2);
        m_pDoc->AutoSave(1, LoadStr(IDS_UNDO_INSERT_EVENT));
        m_pDoc->m_Events.InsertSorted(e.get());
        m_pDoc->SetModifiedAndUpdate();
        m_Display.SortEvents();
        // Selected before the closing AutoSave and without add, so the new event becomes the sole
        // selection and the edit command can find it.
        SelectEvent(e.get(), false);
        m_pDoc->AutoSave(2, LoadStr(IDS_REDO_INSERT_EVENT));
        m_pLastInserted = e;
        m_bLastInsertedLive = false;
        m_wndEeg->update();
    }
    // A new event means a new row, so the list needs a refill rather than a refresh.
    m_nEventsDirty = 1;
    m_pDoc->UpdateAllViews(nullptr, HINT_EVENTS);
}

void CVmView::OnHyperventilationMinute()
{
    const Recorder* recorder = m_Display.m_pRecorder;
    // The timer ends itself when the recording is gone or hyperventilation was switched off by
    // some other way than InsertEvent.
    if (!recorder || recorder->GetEventStates().GetStateValue(CVmEvent::kHyperventilation) == -1) {
        m_pHvTimer->stop();
        return;
    }
    CVmEvent e;
    // The counter is raised before use: it starts at 0, so the first tick, after 60000 ms, is
    // labelled with 1 and the third with 3.
    e.m_strLabel = LoadStr(IDS_EVENT_HV) + u' ' + FormatValueUnit(++m_nHvMinutes, LoadStr(IDS_MINUTES));
    InsertEvent(&e);
}

bool CVmView::IsHyperventilationTimed() const
{
    // The timer is created in RegisterEventCommands, so before that the answer is false.
    return m_pHvTimer && m_pHvTimer->isActive();
}

void CVmView::OnStateCommand(int group, int value)
{
    Recorder* recorder = m_Display.m_pRecorder;
    if (!recorder)
        return;
    // This bypasses InsertEvent: no text is classified, no repeated state is warned about, and
    // m_pLastInserted still names the earlier insertion, which is the one an undo notification
    // takes back.
    CVmEvent e;
    e.m_nStateGroup = group;
    e.m_nStateValue = value;
    recorder->AddEvent(&e);
    m_wndEeg->update();
    m_nEventsDirty = 1;
    setFocus();
}

void CVmView::OnInsertEventDialog()
{
    CEventDlg dlg(this);
    dlg.m_event.m_strLabel = LastInsertText();
    // The time is taken before the dialog opens, so a live event marks the moment of the command
    // and not that of pressing OK.
    if (m_Display.IsLive())
        dlg.m_event.m_time = AppGetTime();
    if (RunDialog(dlg) != IDOK)
        return;
    // Reached on OK alone; a cancelled dialog leaves the remembered text as it was.
    LastInsertText() = dlg.m_event.m_strLabel;
    InsertEvent(&dlg.m_event);
}

void CVmView::OnInsertMenuEvent(UINT id)
{
    if (id == ID_EVENT_NEW) {
        CVmEvent e;
        e.m_strLabel = LoadStr(IDS_NEW_EVENT);
        e.m_time = m_InsertTime;
        InsertEvent(&e);
        // Queued, so that the editor opens after this command has returned. It works on the
        // selected event, which outside a recording is the one just inserted; while live
        // EditableSelectedEvent yields null and no dialog appears.
        QMetaObject::invokeMethod(this, [this] { OnCommand(ID_EVENT_EDIT); }, Qt::QueuedConnection);
        return;
    }
    const ViewServices* services = GetViewServices();
    const std::vector<CVmEvent*> templates = services ? services->GetEventTemplates() : std::vector<CVmEvent*>();
    // Unsigned arithmetic: an id below the first template wraps to a huge index, which the size
    // check rejects along with ids past the end.
    const size_t index = id - ID_EVENT_TEMPLATE_FIRST;
    if (index >= templates.size() || !templates[index])
        return;
    CVmEvent e;
    e.Copy(*templates[index]);
    e.m_time = m_InsertTime;
    InsertEvent(&e);
}

void CVmView::AddTemplateItems(QMenu* menu)
{
    const ViewServices* services = GetViewServices();
    const std::vector<CVmEvent*> templates = services ? services->GetEventTemplates() : std::vector<CVmEvent*>();
    const int count = std::min(int(templates.size()), kMaxMenuTemplates);
    // Capped at the number of command ids reserved for templates, so that no item gets an id
    // outside the range.
    for (int i = 0; i < count; ++i) {
        const CVmEvent* t = templates[size_t(i)];
        if (!t)
            continue;
        // Qt menus show the text after a tab in the shortcut column, which sets the spare text
        // apart from the label.
        const QString text = t->m_strSpare.isEmpty() ? t->m_strLabel
                                                     : QStringLiteral("%1\t(%2)").arg(t->m_strLabel, t->m_strSpare);
        // The id follows the template's index, not the position in the menu. If template 1 is null
        // and skipped, template 2 still gets the first id + 2, which OnInsertMenuEvent maps back
        // to index 2.
        SetCommandId(menu->addAction(text), ID_EVENT_TEMPLATE_FIRST + UINT(i));
    }
}

LRESULT CVmView::OnAddEventNotify(UINT code, CVmEvent* e)
{
    if (code == NM_ADD_EVENT_INSERT) {
        if (e) {
            CVmEvent now;
            now.Copy(*e);
            // The time is cleared on a copy, so InsertEvent picks the current time or the pane's
            // middle and the caller's event stays as it was.
            now.m_time = COleDateTime();
            InsertEvent(&now);
        }
        return 0;
    }
    if (code != NM_ADD_EVENT_UNDO || !m_pDoc)
        return 0;
    // Exactly the event this view inserted last, once: never another one
    // that happens to be last in time.
    const CRefPtr<CVmEvent> last = std::exchange(m_pLastInserted, CRefPtr<CVmEvent>());
    if (last && m_bLastInsertedLive) {
        // An event inserted live is held by the recorder, so it is removed there first; the
        // document is touched just when that succeeded.
        if (Recorder* recorder = m_Display.m_pRecorder; recorder && recorder->RemoveEvent(last.get())) {
            if (m_pDoc->RemoveRecordedEvent(last.get()))
                m_pDoc->SetModifiedAndUpdate();
        }
    } else if (last) {
        CEventPtrArr& events = m_pDoc->m_Events;
        for (qsizetype i = 0; i < events.GetSize(); ++i) {
            // Looked up by identity. If the event has been deleted meanwhile, the loop finds
            // nothing and no undo step is written.
            if (events[i] != last.get())
                continue;
            m_pDoc->AutoSave(1, LoadStr(IDS_UNDO_DELETE_EVENT));
            events.RemoveAt(i);
            m_pDoc->SetModifiedAndUpdate();
            m_Display.SortEvents();
            ForgetMissingEvents();
            m_pDoc->AutoSave(2, LoadStr(IDS_REDO_DELETE_EVENT));
            break;
        }
    }
    m_wndEeg->update();
    m_nEventsDirty = 1;
    // With the inserted event taken back, the last state no longer holds; clearing it lets the
    // same state be inserted again without a repetition warning.
    m_nLastStateGroup = m_nLastStateValue = -1;
    m_pDoc->UpdateAllViews(nullptr, HINT_EVENTS);
    return 0;
}

// --- selecting ---

void CVmView::MarkEventsDirty(int level)
{
    // 1, a refill, includes 2, a refresh of the rows.
    if (m_nEventsDirty == 0 || level == 1)
        m_nEventsDirty = level;
}

void CVmView::InvalidateEvent(CVmEvent* e)
{
    // One pixel more on each side takes in the label's edge. The rectangle comes from the event's
    // present data, so a caller that changes the event calls this before and after, to repaint
    // both the old and the new place.
    if (e)
        m_wndEeg->update(ToQRect(m_Display.GetEventRect(e)).adjusted(-1, -1, 1, 1));
}

void CVmView::SelectEvent(CVmEvent* e, bool add)
{
    std::vector<CVmEvent*>& selected = m_Display.m_SelectedEvents;
    // Choosing the sole selected event again does nothing: no centring, no pause in playback.
    // Returning before PausePlayback also keeps pause and resume paired.
    if (selected.size() == 1 && selected.front() == e)
        return;
    PausePlayback();
    // A null event clears the selection whatever add says.
    if (!e || !add) {
        for (CVmEvent* s : selected)
            InvalidateEvent(s);
        selected.clear();
    }
    if (e) {
        // A selected time range and selected events exclude each other: choosing an event drops
        // the range. Clearing with null leaves the range alone.
        if (m_Display.m_Selection.GetSize() > 0) {
            m_Display.m_Selection.RemoveAll();
            m_wndEeg->update();
        }
        // Adding an event that is already selected keeps it selected; it is not toggled off.
        if (!m_Display.IsEventSelected(e))
            selected.push_back(e);
        // Centring is for choices made elsewhere, such as in the events list. With the focus in
        // the view, or during a click on the pane, the picture must not jump under the user.
        if (!hasFocus() && !m_bPaneClick)
            CenterOnEvent(e);
        InvalidateEvent(e);
    }
    // Sorted by address, with std::less because it gives unrelated pointers a total order. Front
    // and back therefore say nothing about time or about which event was chosen last.
    std::sort(selected.begin(), selected.end(), std::less<CVmEvent*>());
    MarkEventsDirty(2);
    ResumePlayback();
}

CVmEvent* CVmView::EditableSelectedEvent() const
{
    // The single gate for editing, renaming and dragging: a non-null result means not live,
    // exactly one event selected, and that event no stimulus.
    const auto& selected = m_Display.m_SelectedEvents;
    if (m_Display.IsLive() || selected.size() != 1 || !selected.front()->IsNotStimulus())
        return nullptr;
    return selected.front();
}

void CVmView::ForgetMissingEvents()
{
    // The view keeps plain pointers to events the record may have dropped. They are compared by
    // address and not dereferenced, since the event behind one may no longer exist. Without a
    // document the set is empty and all of them are forgotten.
    std::unordered_set<const CVmEvent*> held;
    if (m_pDoc)
        for (qsizetype i = 0; i < m_pDoc->m_Events.GetSize(); ++i)
            held.insert(m_pDoc->m_Events[i]);
    const auto missing = [&held](const CVmEvent* e) { return !held.count(e); };
    auto& selected = m_Display.m_SelectedEvents;
    selected.erase(std::remove_if(selected.begin(), selected.end(), missing), selected.end());
    const size_t shown = m_ShownEvents.size();
    m_ShownEvents.erase(std::remove_if(m_ShownEvents.begin(), m_ShownEvents.end(), missing), m_ShownEvents.end());
    // Rows were lost, so the list must be refilled and not just refreshed.
    if (m_ShownEvents.size() != shown)
        m_nEventsDirty = 1;
    if (m_pCurrentEvent && missing(m_pCurrentEvent))
        m_pCurrentEvent = nullptr;
    if (m_pRenameEvent && missing(m_pRenameEvent))
        m_pRenameEvent = nullptr;
    if (m_pDragEvent && missing(m_pDragEvent)) {
        m_pDragEvent = nullptr;
        // With the flag cleared, releasing the button does not close an undo step for an event
        // that is gone.
        m_bEventMoved = false;
    }
}

// --- editing ---

void CVmView::OnEditEvent()
{
    CVmEvent* e = EditableSelectedEvent();
    if (!e)
        return;
    CEventDlg dlg(this);
    // The dialog edits a copy, so cancelling leaves the record untouched.
    dlg.m_event.Copy(*e);
    // The dialog runs its own event loop, in which the view can be destroyed; members may be used
    // afterwards only if this pointer is still set.
    const QPointer<CVmView> alive(this);
    if (RunDialog(dlg) != IDOK || !alive)
        return;
    // The record may have changed under the dialog.
    ForgetMissingEvents();
    // Fetched again because the earlier pointer may be stale. If no single editable event is
    // selected any more, the edit is dropped.
    e = EditableSelectedEvent();
    if (!e)
        return;
    InvalidateEvent(e);
    m_pDoc->AutoSave(1, LoadStr(IDS_UNDO_MODIFY_EVENT));
    e->Copy(dlg.m_event);
    // The stored label size belongs to the old text and must not outlive it.
    e->m_sizeLabel = CSize();
    m_pDoc->SetModifiedAndUpdate();
    m_Display.SortEvents();
    m_pDoc->AutoSave(2, LoadStr(IDS_REDO_MODIFY_EVENT));
    InvalidateEvent(e);
    MarkEventsDirty(2);
    m_pDoc->UpdateAllViews(nullptr, HINT_EVENTS);
}

bool CVmView::CanRenameEvent() const
{
    const CVmEvent* e = EditableSelectedEvent();
    return e && e->ShowsLabel();
}

bool CVmView::RenameSelectedEvent(const QString& text)
{
    CVmEvent* e = CanRenameEvent() ? EditableSelectedEvent() : nullptr;
    // An unchanged text counts as no rename, so it neither writes an undo step nor marks the
    // record modified.
    if (!e || e->m_strLabel == text)
        return false;
    InvalidateEvent(e);
    m_pDoc->AutoSave(1, LoadStr(IDS_UNDO_MODIFY_EVENT));
    e->m_strLabel = text;
    e->m_sizeLabel = CSize();
    m_pDoc->SetModifiedAndUpdate();
    m_Display.SortEvents();
    m_pDoc->AutoSave(2, LoadStr(IDS_REDO_MODIFY_EVENT));
    InvalidateEvent(e);
    m_pDoc->UpdateAllViews(nullptr, HINT_EVENTS);
    return true;
}

void CVmView::OnDeleteEvents()
{
    const FocusSaver focus;
    auto& selected = m_Display.m_SelectedEvents;
    if (!m_pDoc || m_Display.IsLive() || selected.empty()
        || std::any_of(selected.begin(), selected.end(), [](const CVmEvent* e) { return !e->IsNotStimulus(); }))
        return;
    m_pDoc->AutoSave(1, LoadStr(IDS_UNDO_DELETE_EVENT));
    CEventPtrArr& events = m_pDoc->m_Events;
    // Done while the events still exist, since their rectangles can't be computed after the
    // removal.
    for (CVmEvent* e : selected)
        InvalidateEvent(e);
    // Runs from the end, because RemoveAt shifts the later events down: removing index 3 moves
    // event 4 to 3, and that one has been checked already.
    for (qsizetype i = events.GetSize() - 1; i >= 0; --i)
        if (m_Display.IsEventSelected(events[i]))
            events.RemoveAt(i);
    // The selection is needed until the loop above is done. After it, both lists hold pointers to
    // removed events and are emptied before anything below can use them.
    selected.clear();
    m_ShownEvents.clear();
    m_pDoc->SetModifiedAndUpdate();
    m_Display.SortEvents();
    // Covers the remaining pointers: the current event, the one to be renamed and the one being
    // dragged.
    ForgetMissingEvents();
    m_nEventsDirty = 1;
    m_pDoc->UpdateAllViews(nullptr, HINT_EVENTS);
    m_pDoc->AutoSave(2, LoadStr(IDS_REDO_DELETE_EVENT));
}

QString CVmView::EventListText() const
{
    QString text;
    if (!m_pDoc)
        return text;
    // Follows the record's order, not the column the list is sorted by. Each event gives one line
    // of time, text and comment, separated by tabs.
    const CEventPtrArr& events = m_pDoc->m_Events;
    for (qsizetype i = 0; i < events.GetSize(); ++i) {
        const CVmEvent* e = events[i];
        text += e->m_time.Format(QStringLiteral("%y-%m-%d %H:%M:%S")) + u'\t' + e->GetText() + u'\t'
              + e->m_strComment + QStringLiteral("\r\n");
    }
    return text;
}

// --- the pane's mouse ---

bool CVmView::OnPaneEventMouse(QMouseEvent* event)
{
    // The result tells the caller whether the event was used up here. While live, nothing is, so
    // labels can't be selected or dragged.
    if (m_Display.IsLive() || !m_pDoc)
        return false;
    const QPoint at = event->position().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (event->button() != Qt::LeftButton)
            return false;
        m_pDragEvent = nullptr;
        m_bEventMoved = false;
        // Where labels overlap, the first one in the list's current order wins.
        for (CVmEvent* e : m_ShownEvents) {
            const QRect label = ToQRect(m_Display.GetEventRect(e));
            if (!label.contains(at))
                continue;
            // The label clicked is on the pane: no centring on it.
            m_bPaneClick = true;
            SelectEvent(e, event->modifiers().testFlag(Qt::ControlModifier));
            m_bPaneClick = false;
            m_pDragEvent = e;
            // Remembers where in the label it was grabbed, so that it does not jump to the pointer
            // when dragged.
            m_ptDragOffset = at - label.topLeft();
            m_dwButtonTime = ulong(event->timestamp());
            return true;
        }
        return false;
    }
    case QEvent::MouseMove: {
        if (!(event->buttons() & Qt::LeftButton)) {
            ShowEventHints(at);
            return false;
        }
        CVmEvent* e = EditableSelectedEvent();
        // A drag starts after more than 300 ms, so a slightly shaky click moves nothing: pressed
        // at 1000, moves up to 1300 are swallowed and the one at 1301 drags. The event must also
        // still be the sole editable selection, which rules out dragging several at once.
        if (!m_pDragEvent || e != m_pDragEvent || ulong(event->timestamp()) - m_dwButtonTime <= kDragDelayMs)
            return m_pDragEvent != nullptr;
        if (!m_bEventMoved) {
            // Opened once, at the first real move, so the whole drag is a single undo step; the
            // release closes it.
            m_pDoc->AutoSave(1, LoadStr(IDS_UNDO_MODIFY_EVENT));
            m_bEventMoved = true;
        }
        // The time follows the label's left edge: grabbed 12 pixels in, a pointer at x = 200 gives
        // the time at x = 188.
        e->m_time = GetTimeAt(at.x() - m_ptDragOffset.x());
        m_pDoc->SetModifiedAndUpdate();
        m_Display.SortEvents();
        m_wndEeg->update();
        m_nEventsDirty = 1;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (event->button() != Qt::LeftButton || !m_pDragEvent)
            return false;
        // A plain click has opened no undo step, so there is none to close.
        if (m_bEventMoved) {
            InvalidateEvent(m_pDragEvent);
            m_pDoc->AutoSave(2, LoadStr(IDS_REDO_MODIFY_EVENT));
            m_pDoc->UpdateAllViews(nullptr, HINT_EVENTS);
            m_bEventMoved = false;
        }
        m_pDragEvent = nullptr;
        return true;
    }
    case QEvent::MouseButtonDblClick:
        if (event->button() == Qt::LeftButton && m_Display.m_SelectedEvents.size() == 1) {
            CommandRoute().OnCommand(ID_EVENT_EDIT);
            return true;
        }
        return false;
    default:
        return false;
    }
}

void CVmView::ShowEventHints(QPoint at)
{
    ViewServices* services = GetViewServices();
    if (!services)
        return;
    // A label's comment comes first; the states are looked up only below the trace area, and if
    // neither gives a text the hint is hidden.
    for (CVmEvent* e : m_ShownEvents) {
        const QRect label = ToQRect(m_Display.GetEventRect(e));
        if (e->m_strComment.isEmpty() || !label.contains(at))
            continue;
        services->ShowCursorHint(e->m_strComment, m_wndEeg->mapToGlobal(QPoint(at.x(), label.bottom() + 5)));
        m_bEventHintShown = true;
        return;
    }
    const CRect area = GetTraceArea();
    if (at.y() >= area.bottom) {
        CEventStateList states;
        const COleDateTime t = GetTimeAt(at.x());
        m_pDoc->GetEventStates(t, states);
        const QString text = states.GetStateText(t).trimmed();
        if (!text.isEmpty()) {
            services->ShowCursorHint(text, m_wndEeg->mapToGlobal(QPoint(at.x(), area.bottom)));
            m_bEventHintShown = true;
            return;
        }
    }
    // The exchange makes the hide happen once, and just for a hint this method has shown, not at
    // every mouse move.
    if (std::exchange(m_bEventHintShown, false))
        services->HideCursorHint();
}

// --- the events list ---

void CVmView::RefillEventList()
{
    const CEventPtrArr& events = m_pDoc->m_Events;
    const size_t count = size_t(events.GetSize());
    // A member used as a scratch buffer: the swap at the end trades it with the shown rows, so
    // both vectors keep their memory between refills.
    std::vector<CVmEvent*>& rows = m_RefilledEvents;
    rows.resize(count);
    // One walk over the events copies them and sees whether they are in
    // time order on or after the epoch (NaN fails the comparison).
    bool ascending = true;
    bool onOrAfterEpoch = true;
    double last = 0;
    for (size_t i = 0; i < count; ++i) {
        CVmEvent* e = events[qsizetype(i)];
        rows[i] = e;
        const double t = e->m_time.m_dt;
        ascending = ascending && !(t < last);
        onOrAfterEpoch = onOrAfterEpoch && t >= 0;
        last = t;
    }
    const bool byTime = m_nEventSortColumn != 0 && m_nEventSortColumn != 2;
    // The record keeps its events in time order: a long list in that order
    // needs no sorting.
    if (!byTime || !ascending || !onOrAfterEpoch) {
        const auto less = [this](const CVmEvent* a, const CVmEvent* b) {
            switch (m_nEventSortColumn) {
            case 0: return a->GetText().compare(b->GetText(), Qt::CaseInsensitive) < 0;
            case 2: return a->m_strComment.compare(b->m_strComment, Qt::CaseInsensitive) < 0;
            default: return a->m_time < b->m_time;
            }
        };
        // The stable sort keeps events that compare equal in the record's order; the check before
        // it spares a list that is already sorted.
        if (!std::is_sorted(rows.begin(), rows.end(), less))
            std::stable_sort(rows.begin(), rows.end(), less);
    }
    // Reversing the whole list also reverses equal events, so when descending they run against the
    // record's order.
    if (m_bEventSortDesc)
        std::reverse(rows.begin(), rows.end());
    // Allows NearestEventRow its binary search, which compares raw m_dt values. Those do not
    // follow time before the OLE epoch, where -1.25 is six hours later than -1.0, so such a list
    // is scanned instead.
    m_bShownByTime = byTime && onOrAfterEpoch;
    // The refill is done, but the rows' selection and current mark are still to be refreshed by
    // UpdateEventList.
    m_nEventsDirty = 2;
    // The same rows in the same order (a view activated again, a refill
    // that changed no row): the list keeps its layout and shows the texts
    // again.
    if (rows == m_ShownEvents && m_pEventList->rowCount() == int(rows.size())) {
        m_pEventList->AllRowsChanged();
        // UpdateEventList passes a selection on just when there is one, so an emptied selection
        // has to be cleared here.
        if (m_Display.m_SelectedEvents.empty())
            m_pEventList->SetSelectedRows({}, -1);
        return;
    }
    m_ShownEvents.swap(rows);
    m_pEventList->Reset();
}

int CVmView::NearestEventRow(double centre) const
{
    const int n = int(m_ShownEvents.size());
    if (n == 0)
        return -1;
    const auto distance = [&](int row) { return std::abs(m_ShownEvents[size_t(row)]->m_time.m_dt - centre); };
    // Without time order each row is compared; the strict comparison lets the first of equally
    // near rows win.
    if (!m_bShownByTime) {
        int nearest = 0;
        for (int row = 1; row < n; ++row)
            if (distance(row) < distance(nearest))
                nearest = row;
        return nearest;
    }
    // In time order the nearest lie either side of the first event not
    // before the centre; of a run equally near, the list's first wins.
    const bool desc = m_bEventSortDesc;
    // Translates a position in ascending time into a row: with five rows in descending order,
    // position 0 is row 4.
    const auto row = [&](int k) { return desc ? n - 1 - k : k; };
    int lo = 0;
    int hi = n;
    // Throughout the search, positions below lo are before the centre and those from hi on are
    // not; lo ends on the first event not before it, or on n.
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (m_ShownEvents[size_t(row(mid))]->m_time.m_dt < centre)
            lo = mid + 1;
        else
            hi = mid;
    }
    // A side without an event counts as infinitely far, so the other side wins.
    const double before = lo > 0 ? distance(row(lo - 1)) : HUGE_VAL;
    const double after = lo < n ? distance(row(lo)) : HUGE_VAL;
    const double best = std::min(before, after);
    int k = 0;
    // Ties go to the lowest row. Times 1, 1, 3 with centre 2 are all equally near and lo is 2:
    // ascending, k starts at 1 and steps back to 0, which is row 0; descending, k starts at 2,
    // which is row 0 as well.
    if (!desc) {
        k = before == best ? lo - 1 : lo;
        while (k > 0 && distance(row(k - 1)) == best)
            --k;
    } else {
        k = after == best ? lo : lo - 1;
        while (k + 1 < n && distance(row(k + 1)) == best)
            ++k;
    }
    return row(k);
}

int CVmView::ShownEventRow(const CVmEvent* e, int hint) const
{
    if (!e)
        return -1;
    // The hint is the row the event had last time; checking it first usually saves the search
    // through a long list.
    if (hint >= 0 && size_t(hint) < m_ShownEvents.size() && m_ShownEvents[size_t(hint)] == e)
        return hint;
    const auto it = std::find(m_ShownEvents.begin(), m_ShownEvents.end(), e);
    return it == m_ShownEvents.end() ? -1 : int(it - m_ShownEvents.begin());
}

void CVmView::UpdateEventList()
{
    // During an animation the dirty level stays as it is, so the update is put off and not lost.
    if (m_Animation.IsActive() || m_nEventsDirty == 0 || !m_pDoc)
        return;
    // Changing the list's selection below can come back through OnEventRowsSelected, which this
    // flag makes return at once.
    m_bEventsUpdating = true;
    if (m_nEventsDirty == 1)
        RefillEventList();
    const auto& selected = m_Display.m_SelectedEvents;
    if (!selected.empty()) {
        QList<int> rows;
        for (int row = 0; row < int(m_ShownEvents.size()); ++row)
            if (m_Display.IsEventSelected(m_ShownEvents[size_t(row)]))
                rows.append(row);
        m_pEventList->SetSelectedRows(rows, ShownEventRow(selected.back(), -1));
    }
    if (!m_Display.IsLive() && !m_ShownEvents.empty()) {
        // The current event is the one nearest in time to the middle of the visible pane.
        const COleDateTime centre = XToTime(m_Display.m_nScrollX + m_wndEeg->width() / 2);
        const int row = NearestEventRow(centre.m_dt);
        CVmEvent* nearest = m_ShownEvents[size_t(row)];
        if (nearest != m_pCurrentEvent) {
            // Found before m_pCurrentEvent changes, so that the old row is redrawn without its
            // mark; it is -1 if that event is no longer listed.
            const int old = ShownEventRow(m_pCurrentEvent, m_nCurrentEventRow);
            m_pCurrentEvent = nearest;
            m_pEventList->RequestVisible(row);
            m_pEventList->RowChanged(old);
            m_pEventList->RowChanged(row);
        }
        m_nCurrentEventRow = row;
        const CRect label = m_Display.GetEventRect(nearest);
        // 2 means the label lies wholly left of the pane, 1 that it reaches into it, 0 that it
        // lies to the right. With a pane 800 wide, a label from 810 to 860 gives 0 and one ending
        // at -5 gives 2.
        const int side = label.right < 0 ? 2 : label.left <= m_wndEeg->width() ? 1 : 0;
        if (side != m_nCurrentEventSide) {
            m_nCurrentEventSide = side;
            m_pEventList->RowChanged(row);
        }
    }
    m_nEventsDirty = 0;
    // Served after the refill, when the row is final, and cleared so that the editor is requested
    // once.
    if (m_pRenameEvent) {
        m_pEventList->RequestEdit(ShownEventRow(m_pRenameEvent, -1));
        m_pRenameEvent = nullptr;
    }
    m_bEventsUpdating = false;
}

void CVmView::OnEventRowsSelected(const std::vector<int>& rows)
{
    if (m_bEventsUpdating || m_Display.IsLive())
        return;
    // The list reports its full selection, so the old one is dropped and rebuilt row by row.
    SelectEvent(nullptr, false);
    for (int row : rows) {
        if (row < 0 || size_t(row) >= m_ShownEvents.size())
            continue;
        CVmEvent* e = m_ShownEvents[size_t(row)];
        // While a time range is selected, choosing a row just scrolls to the event, because
        // SelectEvent would discard the range.
        if (m_Display.m_Selection.GetSize() > 0)
            CenterOnEvent(e);
        else
            SelectEvent(e, true);
    }
}

void CVmView::OnEventColumnClick(int column)
{
    // A second click on the same column reverses the order; another column starts ascending.
    if (column == m_nEventSortColumn)
        m_bEventSortDesc = !m_bEventSortDesc;
    else {
        m_nEventSortColumn = column;
        m_bEventSortDesc = false;
    }
    m_nEventsDirty = 1;
}
