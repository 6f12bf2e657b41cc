#pragma once
// The columns a user arranges in a list: which show, in what order and how
// wide. The order is the current one, visible columns first; a hidden
// column keeps the width it had, to show with it again. Kept as three
// profile values: "visible_count", and "widths" and "ids" as number lists
// in the current order.
//
// No widgets here: CListColumns puts the arrangement on a list's header.

#include "platform/WinTypes.h"

#include <QString>

#include <vector>

struct ListColumn {
    UINT id = 0;           // string id: header and menu text, and identity
    int width = 0;         // pixels, used when the column shows
    int defaultWidth = 0;  // pixels
    int format = 0;        // alignment: 0 left, 1 right
    int model = 0;         // the model's column it shows
    int sortKey = 0;       // position while ordering
};

class ColumnLayout
{
public:
    /// Stored widths must lie within [1, kMaxWidth].
    static constexpr int kMaxWidth = 1999;

    /// A column shown the model's column \a model; a visible one goes after
    /// the last visible column, a hidden one at the end.
    void AddColumn(UINT id, int width, int format, bool visible, int model);

    /// Takes a stored arrangement. A layout whose lists differ in length,
    /// name an unknown column or one twice, or hold a width outside [1,
    /// 1999] is ignored as a whole; columns it does not name follow in
    /// default order. The visible count is never more than the columns.
    void Load(int visibleCount, const QString& widths, const QString& ids);
    /// The values to store, in the current order.
    QString WidthsText() const;
    QString IdsText() const;

    /// After the user moved and sized the visible columns: \a width and
    /// \a displayOrder per visible column, in current order.
    void TakeVisible(const std::vector<int>& width, const std::vector<int>& displayOrder);
    /// Back to the default order, widths and visible count.
    void Reset();
    /// Hides visible column \a id whose width is \a width now: it becomes
    /// the first hidden one. Returns its former index, -1 when it was no
    /// visible column.
    int Hide(UINT id, int width);
    /// Shows hidden column \a id as the last visible one; returns its new
    /// index, -1 when it was no hidden column.
    int Show(UINT id);
    /// The index of column \a id in the current order; -1 for none.
    int IndexOf(UINT id) const;

    const std::vector<ListColumn>& Columns() const { return m_current; }
    const std::vector<ListColumn>& Defaults() const { return m_defaults; }
    int VisibleCount() const { return m_nVisible; }

private:
    std::vector<ListColumn> m_defaults;
    int m_nDefaultVisible = 0;
    std::vector<ListColumn> m_current;
    int m_nVisible = 0;
};
