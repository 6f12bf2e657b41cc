// The view's named intervals: made from the selection, deleted after a
// question, renamed, each change an undo step; the rows of the intervals
// list, and the double click in the pane that picks the interval under
// the mouse. Selected and renamed intervals are held by reference and
// forgotten once the record no longer has them.

#include "display/ui/CVmView.h"

#include "core/messages/CommandIds.h"
#include "core/messages/UpdateHints.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "display/ViewServices.h"
#include "display/ui/EEGWnd.h"
#include "display/ui/FocusSaver.h"
#include "display/ui/IntervalListModel.h"
#include "storage/CVmDoc.h"

#include <algorithm>

namespace {

constexpr UINT IDS_INTERVAL_NAME = 202;
constexpr UINT IDS_CONFIRM_DELETE_INTERVALS = 203;
constexpr UINT IDS_UNDO_DELETE_INTERVAL = 339;
constexpr UINT IDS_REDO_DELETE_INTERVAL = 340;
constexpr UINT IDS_UNDO_CREATE_INTERVAL = 351;
constexpr UINT IDS_REDO_CREATE_INTERVAL = 352;
constexpr UINT IDS_UNDO_RENAME_INTERVAL = 40003;
constexpr UINT IDS_REDO_RENAME_INTERVAL = 40004;

// Compares addresses, not names or times: a copy of an interval with equal contents doesn't count
// as held, and a null pointer matches only a null entry.
bool Holds(const CIntervalArray& list, const ARange* interval)
{
    for (qsizetype i = 0; i < list.GetSize(); ++i)
        if (list[i] == interval)
            return true;
    return false;
}

void ShowIntervalsList()
{
    if (ViewServices* services = GetViewServices())
        services->ShowListWindow(ListWindow::Intervals, true);
}

} // namespace

void CVmView::RegisterIntervalCommands()
{
    m_pIntervalList = std::make_unique<IntervalListModel>(*this);
    On(ID_INTERVAL_CREATE, [this] { OnCreateInterval(); });
    CCommandMap::OnUpdate(ID_INTERVAL_CREATE, [this](CCmdUI& ui) {
        // Choosing intervals in the list also sets the selection, so the test for no chosen
        // interval keeps Create off for a range that already is one.
        ui.Enable(!m_Display.IsLive() && m_SelectedIntervals.empty() && HasSelection());
    });
    On(ID_INTERVAL_DELETE, [this] { OnDeleteIntervals(); });
    CCommandMap::OnUpdate(ID_INTERVAL_DELETE, [this](CCmdUI& ui) {
        ui.Enable(!m_Display.IsLive() && !m_SelectedIntervals.empty());
    });
    On(ID_INTERVAL_RENAME, [this] {
        // Rename needs exactly one target. Nothing is changed here: the interval is only noted,
        // and the next UpdateIntervalList opens the editor on its row.
        if (m_SelectedIntervals.size() != 1)
            return;
        m_pRenameInterval = m_SelectedIntervals.front();
        m_bIntervalsDirty = true;
    });
    CCommandMap::OnUpdate(ID_INTERVAL_RENAME, [this](CCmdUI& ui) {
        ui.Enable(!m_Display.IsLive() && m_SelectedIntervals.size() == 1);
    });
    // The intervals summary window is not part of the build yet.
    CCommandMap::OnUpdate(ID_EXPORT_INTERVALS_SUMMARY, [](CCmdUI& ui) { ui.Enable(false); });
}

// Tries the numbers from 1 upwards and returns the first name not in use, so the number of a
// deleted interval is given out again. With 1 and 3 taken, the result carries 2. The comparison is
// case-sensitive. The format string has to include the number, since otherwise a taken name would
// repeat forever.
QString CVmView::NewIntervalName() const
{
    const QByteArray format = LoadStr(IDS_INTERVAL_NAME).toUtf8();
    for (int i = 1;; ++i) {
        const QString name = FormatString(format.constData(), i);
        bool used = false;
        for (qsizetype k = 0; m_pDoc && k < m_pDoc->m_Intervals.GetSize() && !used; ++k)
            used = m_pDoc->m_Intervals[k]->m_strName == name;
        if (!used)
            return name;
    }
}

void CVmView::OnCreateInterval()
{
    if (!m_pDoc || m_Display.IsLive() || !HasSelection())
        return;
    ShowIntervalsList();
    CRefPtr<ARange> interval(new ARange);
    SelectionToRange(*interval);
    interval->m_strName = NewIntervalName();
    // The two AutoSave calls bracket the change: 1 comes before the list is touched and 2 after
    // it. Moving the Add outside the pair would leave it out of the undo step.
    m_pDoc->AutoSave(1, LoadStr(IDS_UNDO_CREATE_INTERVAL));
    m_pDoc->m_Intervals.Add(interval.get());
    m_pDoc->SetModifiedAndUpdate();
    // The new interval goes straight into renaming: the next list refresh opens the editor on its
    // row, with the generated name as the starting text.
    m_pRenameInterval = interval;
    m_bIntervalsDirty = true;
    m_pDoc->AutoSave(2, LoadStr(IDS_REDO_CREATE_INTERVAL));
    m_pDoc->UpdateAllViews(nullptr, HINT_INTERVALS);
    m_wndEeg->update();
}

void CVmView::OnDeleteIntervals()
{
    const FocusSaver focus;
    // Comes before the empty test, so that the question names only intervals the record still has.
    ForgetMissingIntervals();
    if (!m_pDoc || m_SelectedIntervals.empty())
        return;
    QString names;
    // Puts each name on an indented line of its own: A and B give a line break, a tab and A, then
    // the same for B, and one closing line break.
    for (const CRefPtr<ARange>& interval : m_SelectedIntervals)
        names += QStringLiteral("\n\t") + interval->m_strName;
    names += u'\n';
    const QString question = FormatString(LoadStr(IDS_CONFIRM_DELETE_INTERVALS).toUtf8().constData(),
                                          names.toUtf8().constData());
    // No is the default button, and any answer but Yes leaves the record and the selection as they
    // were.
    if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    // Undo steps reload the record: the list is taken first.
    const std::vector<CRefPtr<ARange>> doomed = m_SelectedIntervals;
    // Each interval found gets its own undo pair, so deleting three takes three undo steps. One
    // that is no longer in the list is passed over without a step.
    for (const CRefPtr<ARange>& interval : doomed) {
        CIntervalArray& list = m_pDoc->m_Intervals;
        for (qsizetype i = 0; i < list.GetSize(); ++i) {
            if (list[i] != interval.get())
                continue;
            m_pDoc->AutoSave(1, LoadStr(IDS_UNDO_DELETE_INTERVAL));
            list.RemoveAt(i);
            m_pDoc->SetModifiedAndUpdate();
            m_pDoc->AutoSave(2, LoadStr(IDS_REDO_DELETE_INTERVAL));
            // After RemoveAt the index refers to the following interval, so the search must end
            // here.
            break;
        }
    }
    m_SelectedIntervals.clear();
    ClearSelection();
    m_bIntervalsDirty = true;
    m_pDoc->UpdateAllViews(nullptr, HINT_INTERVALS);
    m_wndEeg->update();
}

// Returns true only if the name changed. A missing document, an interval outside the record or an
// identical name returns false before any undo step is made. A change of case alone counts as a
// new name.
bool CVmView::RenameInterval(ARange* interval, const QString& name)
{
    if (!m_pDoc || !interval || !Holds(m_pDoc->m_Intervals, interval) || interval->m_strName == name)
        return false;
    // The undo step's image replaces the record's intervals: hold on to it.
    const CRefPtr<ARange> held(interval);
    m_pDoc->AutoSave(1, LoadStr(IDS_UNDO_RENAME_INTERVAL));
    held->m_strName = name;
    m_pDoc->SetModifiedAndUpdate();
    m_pDoc->AutoSave(2, LoadStr(IDS_REDO_RENAME_INTERVAL));
    m_bIntervalsDirty = true;
    m_pDoc->UpdateAllViews(nullptr, HINT_INTERVALS);
    m_wndEeg->update();
    return true;
}

// Drops references to intervals the record no longer lists, keeping the order of the rest. Only a
// shrunken selection asks for a list refresh; losing just the rename target does not.
void CVmView::ForgetMissingIntervals()
{
    if (!m_pDoc) {
        m_SelectedIntervals.clear();
        m_pRenameInterval = nullptr;
        return;
    }
    const CIntervalArray& list = m_pDoc->m_Intervals;
    const auto missing = [&list](const CRefPtr<ARange>& r) { return !Holds(list, r.get()); };
    const size_t before = m_SelectedIntervals.size();
    m_SelectedIntervals.erase(std::remove_if(m_SelectedIntervals.begin(), m_SelectedIntervals.end(), missing),
                              m_SelectedIntervals.end());
    if (m_pRenameInterval && missing(m_pRenameInterval))
        m_pRenameInterval = nullptr;
    if (m_SelectedIntervals.size() != before)
        m_bIntervalsDirty = true;
}

void CVmView::UpdateIntervalList()
{
    // A refresh that comes during animation or live display is put off, not lost: the dirty flag
    // stays set until a later call gets through.
    if (m_Animation.IsActive() || m_Display.IsLive() || !m_bIntervalsDirty || !m_pDoc)
        return;
    // While this is set, OnIntervalRowsSelected ignores reports from the list, so refilling the
    // rows can't be taken for the user's choice.
    m_bIntervalsUpdating = true;
    ForgetMissingIntervals();
    m_ShownIntervals.clear();
    const CIntervalArray& list = m_pDoc->m_Intervals;
    for (qsizetype i = 0; i < list.GetSize(); ++i)
        m_ShownIntervals.emplace_back(list[i]);
    // Column 0 sorts by name without regard to case, column 2 by duration and every other column
    // by start time.
    const auto less = [this](const CRefPtr<ARange>& a, const CRefPtr<ARange>& b) {
        switch (m_nIntervalSortColumn) {
        case 0: return a->m_strName.compare(b->m_strName, Qt::CaseInsensitive) < 0;
        case 2: return a->GetDuration().GetTotalDays() < b->GetDuration().GetTotalDays();
        default: return a->GetBegin() < b->GetBegin();
        }
    };
    std::stable_sort(m_ShownIntervals.begin(), m_ShownIntervals.end(), less);
    // Reversing also turns round equal entries. With starts 10, 10 and 20 for A, B and C,
    // ascending gives A, B, C and descending C, B, A.
    if (m_bIntervalSortDesc)
        std::reverse(m_ShownIntervals.begin(), m_ShownIntervals.end());
    std::vector<IntervalListModel::Row> rows;
    QList<int> selected;
    int rename = -1;
    // Rows are built in the order of m_ShownIntervals, so r serves as the row number for both the
    // selection and the rename.
    for (size_t r = 0; r < m_ShownIntervals.size(); ++r) {
        ARange* interval = m_ShownIntervals[r].get();
        IntervalListModel::Row row;
        row.interval = interval;
        row.texts[0] = interval->m_strName;
        row.texts[1] = interval->IsEmpty() ? QString() : FormatTimeHMS(interval->GetBegin(), 0);
        row.texts[2] = IntervalListModel::DurationText(interval->GetDuration());
        rows.push_back(std::move(row));
        if (std::any_of(m_SelectedIntervals.begin(), m_SelectedIntervals.end(),
                        [interval](const CRefPtr<ARange>& s) { return s.get() == interval; }))
            selected.append(int(r));
        if (interval == m_pRenameInterval.get())
            rename = int(r);
    }
    m_pIntervalList->SetRows(std::move(rows));
    m_pIntervalList->SetSelectedRows(selected, selected.isEmpty() ? -1 : selected.front());
    // The edit request follows SetRows because its row number counts in the new rows.
    if (rename >= 0)
        m_pIntervalList->RequestEdit(rename);
    // A rename request is used once, and is dropped even if its interval had no row.
    m_pRenameInterval = nullptr;
    m_bIntervalsDirty = false;
    m_bIntervalsUpdating = false;
}

void CVmView::OnIntervalRowsSelected(const std::vector<int>& rows, bool focused)
{
    // Only the user's own choice in the list moves the selection.
    if (!focused || m_bIntervalsUpdating || m_Display.IsLive())
        return;
    std::vector<CRefPtr<ARange>> chosen;
    for (int row : rows)
        if (ARange* interval = m_pIntervalList->IntervalAt(row); interval && m_pDoc && Holds(m_pDoc->m_Intervals, interval))
            chosen.emplace_back(interval);
    // The flag is true for the first interval only. If nothing valid was chosen, SetSelection
    // isn't called and the pane's selection stays.
    for (size_t i = 0; i < chosen.size(); ++i)
        SetSelection(*chosen[i], i == 0);
    m_SelectedIntervals = std::move(chosen);
    // The list already shows this choice, so it needs no rebuild.
    m_bIntervalsDirty = false;
}

// A second click on the same column turns the order round; another column starts ascending.
// Clicking 2, 2, 0 gives shortest first, longest first, then names from A.
void CVmView::OnIntervalColumnClick(int column)
{
    if (column == m_nIntervalSortColumn) {
        m_bIntervalSortDesc = !m_bIntervalSortDesc;
    } else {
        m_nIntervalSortColumn = column;
        m_bIntervalSortDesc = false;
    }
    m_bIntervalsDirty = true;
}

bool CVmView::SelectIntervalAt(int paneX)
{
    if (!m_pDoc)
        return false;
    const COleDateTime t = GetTimeAt(paneX);
    const CIntervalArray& list = m_pDoc->m_Intervals;
    for (qsizetype i = 0; i < list.GetSize(); ++i) {
        ARange* interval = list[i];
        for (qsizetype r = 0; r < interval->GetSize(); ++r) {
            const CTimeRange& range = *interval->GetAt(r);
            // Both ends are excluded: for a range from 10 to 20, 15 hits but 10 and 20 miss. Gaps
            // between an interval's ranges miss too, and where intervals overlap the first in the
            // record's order wins.
            if (range.m_begin < t && t < range.m_end) {
                // Replaces the whole previous choice with this one interval; a miss leaves it
                // unchanged.
                m_SelectedIntervals.assign(1, CRefPtr<ARange>(interval));
                ShowIntervalsList();
                m_bIntervalsDirty = true;
                return true;
            }
        }
    }
    return false;
}

// Gives the strip above the traces, from the interval's begin to its end in pane pixels. A null or
// empty interval gives an empty rectangle.
CRect CVmView::GetIntervalRect(const ARange* interval) const
{
    if (!interval || interval->IsEmpty())
        return CRect();
    const auto pane = [this](const COleDateTime& t) {
        // The scrolled position is limited in 64 bits before the cast, since a far-off time may
        // not fit an int: pixel 3,000,000,000 becomes 1,073,741,824.
        return int(std::clamp<std::int64_t>(TimeToPixel(t) - m_Display.m_nScrollX, -(1 << 30), 1 << 30));
    };
    return CRect(pane(interval->GetBegin()), 0, pane(interval->GetEnd()), GetTraceArea().top);
}
