/*
 * Keeps the columns in one vector, visible ones first, with a count that marks where the hidden
 * ones begin; hiding and showing move a column across that border. A second vector and count hold
 * the arrangement as it was added, and Reset copies them back. Load takes the number lists that
 * the two text methods produce, and IndexOf turns an id into a position for the others.
 */
#include "core/settings/ColumnLayout.h"

#include "core/text/TextFormat.h"

#include <algorithm>
#include <set>

void ColumnLayout::AddColumn(UINT id, int width, int format, bool visible, int model)
{
    const ListColumn column{id, width, width, format, model, 0};
    if (visible) {
        // The defaults have a visible count of their own, since Load, Hide and Show change only
        // the current one.
        m_defaults.insert(m_defaults.begin() + m_nDefaultVisible, column);
        m_current.insert(m_current.begin() + m_nVisible, column);
        ++m_nDefaultVisible;
        ++m_nVisible;
    } else {
        m_defaults.push_back(column);
        m_current.push_back(column);
    }
}

void ColumnLayout::Load(int visibleCount, const QString& widths, const QString& ids)
{
    std::vector<UINT> w, id;
    ParseNumberList(widths, w);
    ParseNumberList(ids, id);
    // Equal lengths let w be indexed with positions in id from here on.
    bool valid = !id.empty() && id.size() == w.size();
    std::set<UINT> seen;
    for (size_t i = 0; valid && i < id.size(); ++i)
        valid = IndexOf(id[i]) >= 0 && seen.insert(id[i]).second && w[i] >= 1 && w[i] <= UINT(kMaxWidth);
    if (valid) {
        // Columns the list does not name keep their default order after it.
        const int unnamed = int(id.size());
        // With current order 1, 2, 3 and stored ids 3, 1, the sort keys become 1, 3, 0, so the new
        // order is 3, 1, 2.
        for (ListColumn& c : m_current) {
            const auto at = std::find(id.begin(), id.end(), c.id);
            if (at != id.end()) {
                c.width = int(w[size_t(at - id.begin())]);
                c.sortKey = int(at - id.begin());
            } else {
                c.sortKey = unnamed + int(&c - m_current.data());
            }
        }
        std::stable_sort(m_current.begin(), m_current.end(),
                         [](const ListColumn& a, const ListColumn& b) { return a.sortKey < b.sortKey; });
    }
    m_nVisible = std::clamp(visibleCount, 0, int(m_current.size()));
}

QString ColumnLayout::WidthsText() const
{
    std::vector<UINT> values;
    for (const ListColumn& c : m_current)
        values.push_back(UINT(std::max(c.width, 0)));
    QString text;
    FormatNumberList(values, text);
    return text;
}

QString ColumnLayout::IdsText() const
{
    std::vector<UINT> values;
    for (const ListColumn& c : m_current)
        values.push_back(c.id);
    QString text;
    FormatNumberList(values, text);
    return text;
}

void ColumnLayout::TakeVisible(const std::vector<int>& width, const std::vector<int>& displayOrder)
{
    const int n = std::min({m_nVisible, int(width.size()), int(displayOrder.size())});
    for (int i = 0; i < n; ++i) {
        m_current[size_t(i)].width = width[size_t(i)];
        m_current[size_t(i)].sortKey = displayOrder[size_t(i)];
    }
    // Sorts the first n only, so hidden columns stay where they are: display orders 2, 0, 1 for A,
    // B, C give B, C, A.
    std::stable_sort(m_current.begin(), m_current.begin() + n,
                     [](const ListColumn& a, const ListColumn& b) { return a.sortKey < b.sortKey; });
}

void ColumnLayout::Reset()
{
    m_current = m_defaults;
    m_nVisible = m_nDefaultVisible;
}

int ColumnLayout::IndexOf(UINT id) const
{
    for (size_t i = 0; i < m_current.size(); ++i)
        if (m_current[i].id == id)
            return int(i);
    return -1;
}

int ColumnLayout::Hide(UINT id, int width)
{
    const int k = IndexOf(id);
    if (k < 0 || k >= m_nVisible)
        return -1;
    // A copy, because erase shifts the elements. The lowered count is then the first hidden index:
    // hiding A among visible A, B, C and hidden D gives B, C, then A, D.
    ListColumn column = m_current[size_t(k)];
    column.width = width;
    m_current.erase(m_current.begin() + k);
    --m_nVisible;
    m_current.insert(m_current.begin() + m_nVisible, column);
    return k;
}

int ColumnLayout::Show(UINT id)
{
    // An unknown id gives -1, which this test refuses along with the visible columns.
    const int k = IndexOf(id);
    if (k < m_nVisible)
        return -1;
    const ListColumn column = m_current[size_t(k)];
    m_current.erase(m_current.begin() + k);
    m_current.insert(m_current.begin() + m_nVisible, column);
    return m_nVisible++;
}
