/*
 * Holds the montage being edited and ties it to a picture of its electrodes: points are turned
 * into node names, names into node rectangles, and list edits into montage changes. Electrode
 * places stay in percent and are scaled on demand, while pseudo-electrode points are cached in
 * client pixels, in the order of m_pseudoEls. That cache depends on the places, the picture and
 * the pseudo-electrodes' rows, names and members, so the methods here that change one of these
 * finish with UpdatePseudoPoints. A trace is drawn with BeginNewTrace, MoveNewTrace and
 * EndNewTrace in that order, waiting in m_newTrace meanwhile.
 */
#include "model/MontageEditorModel.h"

#include "core/strings/StringTable.h"
#include "core/text/TextParse.h"
#include "model/ElectrodePlaces.h"
#include "model/MontageStringIds.h"
#include "model/MontageText.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The square is enough for comparing distances and needs no root; long long keeps the products
// from overflowing int.
long long SquaredDistance(CPoint a, CPoint b)
{
    const long long dx = (long long)a.x - b.x, dy = (long long)a.y - b.y;
    return dx * dx + dy * dy;
}

CPoint Centre(const CRect& rect)
{
    // Undoes NodeRect for points in the client area: point 50 with radius 4 gives 46 to 55, and
    // 101 / 2 is 50 again.
    return CPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

// Moves the elements at \a rows into one block before \a dropIndex.
template <class T>
int MoveBlock(COwnedArray<T>& items, std::vector<int> rows, int dropIndex)
{
    // Selections may come unordered, with repeats or with rows that do not exist; the steps below
    // need ascending, distinct, valid rows.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](int r) { return r < 0 || r >= items.GetSize(); }),
               rows.end());
    dropIndex = std::clamp<int>(dropIndex, 0, int(items.GetSize()));
    std::vector<T*> moved;
    // Detaching from the back leaves the lower row numbers valid, and inserting at the front of
    // moved restores the original order.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        moved.insert(moved.begin(), items.Detach(*it));
    for (const int r : rows)
        if (r < dropIndex)
            --dropIndex;
    for (size_t i = 0; i < moved.size(); ++i)
        items.InsertAt(dropIndex + qsizetype(i), moved[i]);
    return dropIndex;
}

} // namespace

void MontageEditorModel::SetElectrodes(const QStringList& names,
                                       const std::function<CPoint(const QString&)>& place)
{
    // m_places runs parallel to m_electrodes, one index serving both, so the two are replaced
    // together.
    m_electrodes = names;
    m_places = LayoutElectrodePlaces(names, place);
    UpdatePseudoPoints();
}

int MontageEditorModel::GetLowestPlace() const
{
    // Starts at 100, the bottom of the head, so the result never falls below it; names lined up
    // under the head raise it to 110 or more.
    int lowest = 100;
    for (const CPoint& p : m_places)
        lowest = std::max(lowest, p.y);
    return lowest;
}

void MontageEditorModel::SetPictureRect(const CRect& rect)
{
    m_picture = rect;
    UpdatePseudoPoints();
}

CPoint MontageEditorModel::ToClient(CPoint percent) const
{
    // Percent above 100 is allowed and lands beyond the picture's edge. With a picture 300 wide
    // whose left is 20, x 50 becomes 170.
    const long long w = m_picture.Width(), h = m_picture.Height();
    return CPoint(int(percent.x * w / 100 + m_picture.left), int(percent.y * h / 100 + m_picture.top));
}

CPoint MontageEditorModel::GetElectrodePoint(int i) const
{
    // The index is not checked here; it must be one of m_electrodes.
    return ToClient(m_places[size_t(i)]);
}

CPoint MontageEditorModel::GetPseudoPoint(int i) const
{
    return i >= 0 && size_t(i) < m_pseudoPoints.size() ? m_pseudoPoints[size_t(i)] : CPoint();
}

CRect MontageEditorModel::NodeRect(CPoint point) const
{
    // Starting from one pixel keeps the rectangle non-empty even at radius 0, because an empty one
    // means "no such node" to the callers.
    CRect rect(point.x, point.y, point.x + 1, point.y + 1);
    const int r = GetNodeRadius();
    rect.InflateRect(r, r);
    return rect;
}

CRect MontageEditorModel::GetNodeRect(const QString& name) const
{
    // Electrodes are searched first, so one hides a pseudo-electrode of the same name.
    if (const qsizetype e = m_electrodes.indexOf(name); e >= 0)
        return GetElectrodeRect(int(e));
    if (const int p = FindPseudo(name); p >= 0)
        return GetPseudoRect(p);
    return CRect();
}

void MontageEditorModel::UpdatePseudoPoint(int i)
{
    const PseudoEl* pseudo = m_montage.m_pseudoEls[i];
    long long sx = 0, sy = 0, count = 0;
    for (const QString& member : pseudo->m_electrodes) {
        const CRect node = GetNodeRect(member);
        // A member that names no node is left out of the mean. Centres (100, 40) and (141, 60)
        // give (120, 50); with no member left the point is (0, 0).
        if (node.IsRectEmpty())
            continue;
        const CPoint c = Centre(node);
        sx += c.x;
        sy += c.y;
        ++count;
    }
    m_pseudoPoints[size_t(i)] = count ? CPoint(int(sx / count), int(sy / count)) : CPoint();
}

void MontageEditorModel::UpdatePseudoPoints()
{
    // Resized first, since UpdatePseudoPoint writes by index into an array that must match
    // m_pseudoEls.
    m_pseudoPoints.resize(size_t(m_montage.m_pseudoEls.GetSize()));
    for (int i = 0; i < int(m_pseudoPoints.size()); ++i)
        UpdatePseudoPoint(i);
}

QString MontageEditorModel::HitTest(CPoint point, bool anyDistance, bool electrodesOnly) const
{
    QString best;
    long long bestDistance = -1;
    const auto consider = [&](CPoint node, const QString& name) {
        const long long d = SquaredDistance(point, node);
        // The strict comparison lets the earlier node win a tie, so an electrode beats a
        // pseudo-electrode at the same distance.
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = name;
        }
    };
    for (int i = 0; i < int(m_electrodes.size()); ++i)
        consider(GetElectrodePoint(i), m_electrodes[i]);
    if (!electrodesOnly)
        for (int i = 0; i < int(m_montage.m_pseudoEls.GetSize()); ++i)
            consider(GetPseudoPoint(i), m_montage.m_pseudoEls[i]->m_strName);
    const long long r = GetNodeRadius();
    // Both sides are squared. Without any node bestDistance is still -1, the test fails and the
    // empty name is returned.
    if (!anyDistance && bestDistance > r * r)
        return {};
    return best;
}

bool MontageEditorModel::GetTraceChord(const CVmTrace& trace, CPoint& from, CPoint& to,
                                       double& angle) const
{
    if (trace.m_strFirst == trace.m_strSecond)
        return false;
    const CRect first = GetNodeRect(trace.m_strFirst);
    const CRect second = GetNodeRect(trace.m_strSecond);
    // A trace whose second input is empty or unknown has no chord, and from, to and angle stay
    // untouched.
    if (first.IsRectEmpty() || second.IsRectEmpty())
        return false;
    // The chord runs from the second electrode to the first. Its angle is negative when it heads
    // left, and positive when it heads right or straight up or down.
    from = Centre(second);
    to = Centre(first);
    angle = to.x < from.x ? -std::numbers::pi / 4 : std::numbers::pi / 4;
    return true;
}

bool MontageEditorModel::BeginNewTrace(CPoint point)
{
    // The drag has to start on a node, within its radius; that node becomes the second electrode.
    // A miss leaves m_newTrace as it was.
    const QString node = HitTest(point, false, false);
    if (node.isEmpty())
        return false;
    m_newTrace = std::make_unique<CVmTrace>();
    m_newTrace->m_strSecond = node;
    return true;
}

void MontageEditorModel::MoveNewTrace(CPoint point)
{
    if (m_newTrace)
        m_newTrace->m_strFirst = HitTest(point, true, false);
}

int MontageEditorModel::EndNewTrace()
{
    // Taking the trace out first ends the drag whatever follows: a trace without a first
    // electrode, or with both ends on one node, is freed on return, and the caller gets -1.
    std::unique_ptr<CVmTrace> trace = std::move(m_newTrace);
    if (!trace || trace->m_strFirst.isEmpty() || trace->m_strFirst == trace->m_strSecond)
        return -1;
    // The montage takes over the trace, hence release.
    return int(m_montage.AddTrace(trace.release()));
}

int MontageEditorModel::GetRowCount(int tab) const
{
    return int(tab == kPseudoTab ? m_montage.m_pseudoEls.GetSize() : m_montage.m_traces.GetSize());
}

int MontageEditorModel::MoveRows(int tab, std::vector<int> rows, int dropIndex)
{
    // Pseudo-electrode points do not depend on the traces, so moving traces needs no update.
    if (tab != kPseudoTab)
        return MoveBlock(m_montage.m_traces, std::move(rows), dropIndex);
    const int first = MoveBlock(m_montage.m_pseudoEls, std::move(rows), dropIndex);
    UpdatePseudoPoints();
    return first;
}

void MontageEditorModel::DeleteRow(int tab, int row)
{
    if (row < 0 || row >= GetRowCount(tab))
        return;
    if (tab != kPseudoTab) {
        m_montage.m_traces.RemoveAt(row);
        return;
    }
    m_montage.m_pseudoEls.RemoveAt(row);
    UpdatePseudoPoints();
}

QString MontageEditorModel::RenameRow(int tab, int row, const QString& name)
{
    // An empty result means no refusal, and a row that does not exist gives one too, with nothing
    // changed.
    if (row < 0 || row >= GetRowCount(tab))
        return {};
    if (QString refusal = CheckMontageTextName(name); !refusal.isEmpty())
        return refusal;
    // Trace names may repeat, for traces are not looked up by name; the checks further down are
    // for pseudo-electrodes.
    if (tab != kPseudoTab) {
        m_montage.m_traces[row]->m_strName = name;
        return {};
    }
    // An empty name would read as "no electrode" where a trace uses it.
    if (name.isEmpty())
        return LoadStr(IDS_PSEUDO_NAME_EMPTY);
    // FindPseudo returns the first match, so a second pseudo-electrode of the same name could not
    // be reached. Skipping the row itself lets it keep its name.
    for (int i = 0; i < int(m_montage.m_pseudoEls.GetSize()); ++i)
        if (i != row && m_montage.m_pseudoEls[i]->m_strName == name)
            return LoadStr(IDS_PSEUDO_EXISTS);
    m_montage.m_pseudoEls[row]->m_strName = name;
    UpdatePseudoPoints();
    return {};
}

QStringList MontageEditorModel::GetChoices() const
{
    QStringList choices = m_electrodes;
    for (qsizetype i = 0; i < m_montage.m_pseudoEls.GetSize(); ++i)
        choices << m_montage.m_pseudoEls[i]->m_strName;
    return choices;
}

int MontageEditorModel::AddTrace(const TraceProperties& props)
{
    auto* trace = new CVmTrace;
    ApplyTraceProperties(props, *trace);
    return int(m_montage.AddTrace(trace));
}

void MontageEditorModel::MakeTest()
{
    // Replaces the montage's contents with one trace per electrode, in electrode order, each with
    // an empty second input.
    m_montage.RemoveAll();
    for (const QString& name : m_electrodes) {
        auto* trace = new CVmTrace;
        trace->m_strFirst = name;
        m_montage.AddTrace(trace);
    }
    UpdatePseudoPoints();
}

QString MontageEditorModel::MakeUniquePseudoName(const CMontage& montage)
{
    const QString base = QStringLiteral("Pseudo");
    const auto used = [&](const QString& name) {
        for (qsizetype i = 0; i < montage.m_pseudoEls.GetSize(); ++i)
            if (montage.m_pseudoEls[i]->m_strName == name)
                return true;
        return false;
    };
    if (!used(base))
        return base;
    // Numbering starts at 2 and takes the first gap: with "Pseudo" and "Pseudo 3" in use the
    // result is "Pseudo 2". The loop ends because the montage holds finitely many names.
    for (int n = 2;; ++n) {
        const QString name = QStringLiteral("%1 %2").arg(base).arg(n);
        if (!used(name))
            return name;
    }
}

int MontageEditorModel::AddPseudo()
{
    auto* pseudo = new PseudoEl;
    // Named before it is added, so that its own name is not among those compared.
    pseudo->m_strName = MakeUniquePseudoName(m_montage);
    const int row = int(m_montage.AddPseudoEl(pseudo));
    UpdatePseudoPoints();
    return row;
}

int MontageEditorModel::FindPseudo(const QString& name) const
{
    for (int i = 0; i < int(m_montage.m_pseudoEls.GetSize()); ++i)
        if (m_montage.m_pseudoEls[i]->m_strName == name)
            return i;
    return -1;
}

void MontageEditorModel::TogglePseudoMember(int i, const QString& electrode)
{
    if (i < 0 || i >= GetRowCount(kPseudoTab))
        return;
    m_montage.m_pseudoEls[i]->Toggle(electrode);
    UpdatePseudoPoints();
}

QString MontageEditorModel::GetPseudoMembersText(int i) const
{
    QString text;
    // Members are quoted where needed so that SetPseudoMembers can split the text into the same
    // names again.
    for (const QString& member : m_montage.m_pseudoEls[i]->m_electrodes)
        text += QuoteIfNeeded(member) + QLatin1Char(' ');
    return text;
}

QString MontageEditorModel::SetPseudoMembers(int i, const QString& text)
{
    // Names are gathered in a local list, so a refused one leaves the old members in place.
    QStringList tokens, members;
    SplitTokens(text, tokens);
    for (const QString& token : tokens) {
        // A lone punctuation character counts as a separator, not as a name.
        if (token.size() == 1 && IsPunctuationChar(token[0]))
            continue;
        if (QString refusal = CheckMontageTextName(token); !refusal.isEmpty())
            return refusal;
        members << token;
    }
    // Replaces the whole list, so a text without names empties it. The index must be valid, as it
    // is not checked here.
    m_montage.m_pseudoEls[i]->m_electrodes = members;
    UpdatePseudoPoints();
    return {};
}
