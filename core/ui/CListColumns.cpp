/*
 * Ties a tree view's header to m_layout, which lists the columns in display order, the visible
 * ones first, with their widths. Apply pushes the layout to the header; TakeFromHeader reads back
 * what the user dragged or resized, and runs before the menu is built, a column is switched or the
 * settings are saved. Attach comes before AddColumn, which may need the digit width measured
 * there, and the columns come before Load, which counts them for its default.
 */
#include "core/ui/CListColumns.h"

#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "core/ui/CommandActions.h"

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QStyleOptionViewItem>
#include <QTreeView>

namespace {
const QString kVisibleCount = QStringLiteral("visible_count");
const QString kWidths = QStringLiteral("widths");
const QString kIds = QStringLiteral("ids");
} // namespace

void CListColumns::Attach(QTreeView* list)
{
    m_list = list;
    // The average width of the ten digits: 70 pixels for the string give 7. It is at least 1, so
    // widths scaled by it do not collapse to nothing.
    m_nDigitWidth = std::max(1, QFontMetrics(list->font()).horizontalAdvance(QStringLiteral("1234567890")) / 10);
    Header()->setSectionsMovable(true);
}

QHeaderView* CListColumns::Header() const
{
    return m_list ? m_list->header() : nullptr;
}

void CListColumns::AddColumn(UINT id, int width, int format, bool visible, int model)
{
    // A negative width counts digits instead of pixels: -12 with digits 7 pixels wide becomes 84.
    if (width < 0)
        width = -width * m_nDigitWidth;
    m_layout.AddColumn(id, width, format, visible, model);
}

int ReadableColumnWidth(const QTreeView* list, int column, const QStringList& texts, bool icon,
                        const QStringList& titles)
{
    // The header's hint holds the shown title plus margins and is the least the result can be.
    // Another title adds only its difference in text width: with a hint of 60, a shown title of 40
    // and another of 55, the column needs 75.
    const QHeaderView* header = list->header();
    const int hint = std::max(header->sectionSizeHint(column), 0);
    int width = hint;
    // Another title takes the room of the one shown, and its own; the
    // header measures in bold, as a highlighted section draws.
    QFont bold = header->font();
    bold.setBold(true);
    const QFontMetrics headerFont(bold);
    const QString shown = list->model() ? list->model()->headerData(column, Qt::Horizontal).toString() : QString();
    for (const QString& title : titles)
        width = std::max(width, hint + headerFont.size(0, title).width() - headerFont.size(0, shown).width());
    // A cell as the list's delegate measures one.
    QStyleOptionViewItem cell;
    cell.initFrom(list);
    cell.font = list->font();
    cell.fontMetrics = QFontMetrics(cell.font);
    cell.features = QStyleOptionViewItem::HasDisplay;
    if (icon) {
        cell.features |= QStyleOptionViewItem::HasDecoration;
        cell.decorationSize = list->iconSize().isValid()
            ? list->iconSize()
            : QSize(1, 1) * list->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, list);
    }
    // The style adds the item margins, and the icon's room when one was set above, so the widest
    // text decides by its whole cell.
    for (const QString& text : texts) {
        cell.text = text;
        width = std::max(width, list->style()->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), list).width());
    }
    return width;
}

int CListColumns::ReadableWidth(int model, const QStringList& texts, bool icon, const QStringList& titles) const
{
    return m_list ? ReadableColumnWidth(m_list, model, texts, icon, titles) : 0;
}

void CListColumns::Load(const QString& key)
{
    // Nothing stored yet: every column shows, in default order; the reset
    // command is what brings the default visible count.
    const int all = int(m_layout.Columns().size());
    m_layout.Load(GetProfileInt(key, kVisibleCount, all), GetProfileString(key, kWidths),
                  GetProfileString(key, kIds));
}

void CListColumns::Apply()
{
    QHeaderView* header = Header();
    if (!header)
        return;
    const std::vector<ListColumn>& columns = m_layout.Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        const ListColumn& c = columns[i];
        // The header has no such section, for example while the view has no model yet, so there is
        // nothing to move or size.
        if (c.model >= header->count())
            continue;
        // Places are filled from the left, and the source is looked up afresh because earlier
        // moves shift the sections: for a header A B C and a layout C A B, C moves from 2 to 0,
        // after which A is already at 1.
        header->moveSection(header->visualIndex(c.model), int(i));
        if (int(i) < m_layout.VisibleCount()) {
            header->showSection(c.model);
            header->resizeSection(c.model, c.width);
        } else {
            header->hideSection(c.model);
        }
    }
}

void CListColumns::TakeFromHeader()
{
    QHeaderView* header = Header();
    if (!header)
        return;
    std::vector<int> widths, order;
    // Only visible columns are read: a hidden section reports size 0, which would replace the
    // width the layout keeps for it. Both lists follow the layout's order, so entry k of each
    // belongs to its column k.
    for (int i = 0; i < m_layout.VisibleCount(); ++i) {
        const int model = m_layout.Columns()[size_t(i)].model;
        widths.push_back(header->sectionSize(model));
        order.push_back(header->visualIndex(model));
    }
    m_layout.TakeVisible(widths, order);
}

void CListColumns::BuildHeaderMenu(QMenu* menu)
{
    // The layout has to know about dragged columns before the menu lists them in its order.
    TakeFromHeader();
    const std::vector<ListColumn>& columns = m_layout.Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        QAction* action = menu->addAction(LoadStr(columns[i].id));
        SetCommandId(action, columns[i].id);
        action->setCheckable(true);
        action->setChecked(int(i) < m_layout.VisibleCount());
    }
    // An id of 0 means that the list has no reset command.
    if (m_nResetId != 0) {
        menu->addSeparator();
        SetCommandId(menu->addAction(CommandShortName(m_nResetId)), m_nResetId);
    }
}

bool CListColumns::OnColumnCommand(UINT id)
{
    // Reset skips TakeFromHeader, since the header's present state is about to be replaced anyway.
    // The test for 0 keeps an unset reset id from matching.
    if (id != 0 && id == m_nResetId) {
        m_layout.Reset();
        Apply();
        return true;
    }
    const int k = m_layout.IndexOf(id);
    if (k < 0)
        return false;
    // Taking over the header's order may move columns within the layout, so the index found above
    // is stale from here on and IndexOf is asked again.
    TakeFromHeader();
    QHeaderView* header = Header();
    const ListColumn column = m_layout.Columns()[size_t(m_layout.IndexOf(id))];
    // Hide is given the width now on the screen, because the header reports 0 once the section is
    // hidden.
    if (m_layout.IndexOf(id) < m_layout.VisibleCount())
        m_layout.Hide(id, header ? header->sectionSize(column.model) : column.width);
    else
        m_layout.Show(id);
    Apply();
    return true;
}

void CListColumns::Save(const QString& key)
{
    // Columns dragged or resized since the last command are known only to the header until this
    // call.
    TakeFromHeader();
    WriteProfileInt(key, kVisibleCount, m_layout.VisibleCount());
    WriteProfileString(key, kWidths, m_layout.WidthsText());
    WriteProfileString(key, kIds, m_layout.IdsText());
}
