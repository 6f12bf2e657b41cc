/*
 * Edits the view toolbar through two lists, with the frame holding the only lasting copy of the
 * layout. Each edit copies the frame's layout, changes the copy at the current row and hands it to
 * Apply, which gives it to the frame and has Fill rebuild both lists from what the frame then
 * returns. Rows of the toolbar list therefore match positions in the layout, separators included.
 * There is nothing to confirm or undo when the dialog closes.
 */
#include "shell/ui/CToolbarCustomizeDlg.h"

#include "core/strings/StringTable.h"
#include "core/ui/CommandActions.h"
#include "shell/ShellStrings.h"
#include "shell/ToolbarLayout.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/ToolbarPictures.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Id 0 stands for a separator, here and in the layouts. The id travels in the item's user data,
// where ItemId reads it back.
QListWidgetItem* MakeItem(UINT id)
{
    const QString text = id == 0 ? LoadStr(IDS_CUSTOMIZE_SEPARATOR) : CommandShortName(id);
    auto* item = new QListWidgetItem(CommandIcon(id), text);
    item->setData(Qt::UserRole, id);
    return item;
}

// No item gives 0 as well, which is the separator's id, so a caller that must tell them apart
// checks for null first.
UINT ItemId(const QListWidgetItem* item)
{
    return item ? item->data(Qt::UserRole).toUInt() : 0;
}

} // namespace

CToolbarCustomizeDlg::CToolbarCustomizeDlg(CMainFrame& frame, QWidget* parent)
    : QDialog(parent), m_frame(frame), m_available(new QListWidget(this)), m_current(new QListWidget(this)),
      m_add(new QPushButton(LoadStr(IDS_CUSTOMIZE_ADD), this)),
      m_remove(new QPushButton(LoadStr(IDS_CUSTOMIZE_REMOVE), this)),
      m_up(new QPushButton(LoadStr(IDS_CUSTOMIZE_UP), this)),
      m_down(new QPushButton(LoadStr(IDS_CUSTOMIZE_DOWN), this))
{
    setWindowTitle(LoadStr(IDS_CUSTOMIZE_TITLE));
    auto* reset = new QPushButton(LoadStr(IDS_CUSTOMIZE_RESET), this);
    auto* close = new QPushButton(LoadStr(IDS_CUSTOMIZE_CLOSE), this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(LoadStr(IDS_CUSTOMIZE_AVAILABLE), this), 0, 0);
    grid->addWidget(new QLabel(LoadStr(IDS_CUSTOMIZE_CURRENT), this), 0, 2);
    grid->addWidget(m_available, 1, 0);
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(m_add);
    middle->addWidget(m_remove);
    middle->addStretch();
    grid->addLayout(middle, 1, 1);
    grid->addWidget(m_current, 1, 2);
    auto* right = new QVBoxLayout;
    right->addWidget(close);
    right->addWidget(reset);
    right->addSpacing(12);
    right->addWidget(m_up);
    right->addWidget(m_down);
    right->addStretch();
    grid->addLayout(right, 1, 3);

    connect(m_add, &QPushButton::clicked, this, &CToolbarCustomizeDlg::AddSelected);
    connect(m_remove, &QPushButton::clicked, this, &CToolbarCustomizeDlg::RemoveSelected);
    connect(m_up, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { MoveSelected(1); });
    connect(reset, &QPushButton::clicked, this, &CToolbarCustomizeDlg::Reset);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // The press of the double-click has already made the item current, so the slots, which go by
    // the current row, act on the item clicked.
    connect(m_available, &QListWidget::itemDoubleClicked, this, &CToolbarCustomizeDlg::AddSelected);
    connect(m_current, &QListWidget::itemDoubleClicked, this, &CToolbarCustomizeDlg::RemoveSelected);
    connect(m_available, &QListWidget::currentRowChanged, this, &CToolbarCustomizeDlg::UpdateButtons);
    connect(m_current, &QListWidget::currentRowChanged, this, &CToolbarCustomizeDlg::UpdateButtons);
    Fill(0);
}

// Rebuilds both lists and chooses currentRow in the toolbar list, or its last row when the list
// has become too short for it. For an empty toolbar that comes to -1, nothing chosen.
void CToolbarCustomizeDlg::Fill(int currentRow)
{
    const std::vector<UINT> layout = m_frame.GetViewToolbarLayout();
    // Read before the list is cleared, which loses it. On the first call it is -1 and becomes 0.
    const int availableRow = std::max(m_available->currentRow(), 0);
    m_available->clear();
    m_current->clear();
    // A separator may be added any number of times.
    m_available->addItem(MakeItem(0));
    // Buttons already on the toolbar are left out, so a palette button cannot be added twice; the
    // palette's own separators give way to the single one above.
    for (UINT id : ToolbarLayout::ViewPalette())
        if (id != 0 && std::find(layout.begin(), layout.end(), id) == layout.end())
            m_available->addItem(MakeItem(id));
    for (UINT id : layout)
        m_current->addItem(MakeItem(id));
    // The separator keeps this list from being empty, so some row is chosen. When an added button
    // leaves the list, the one after it moves up into the chosen row.
    m_available->setCurrentRow(std::min(availableRow, m_available->count() - 1));
    m_current->setCurrentRow(std::min(currentRow, m_current->count() - 1));
    // Clearing and choosing rows can run UpdateButtons while the lists are half filled; this call
    // settles the buttons on the final state.
    UpdateButtons();
}

void CToolbarCustomizeDlg::Apply(const std::vector<UINT>& ids, int currentRow)
{
    // The frame comes first, as Fill reads the layout back from it; the other way round the lists
    // would show the state before the change.
    m_frame.OnViewToolbarChanged(ids);
    Fill(currentRow);
}

void CToolbarCustomizeDlg::UpdateButtons()
{
    const int row = m_current->currentRow();
    m_add->setEnabled(m_available->currentItem() != nullptr);
    m_remove->setEnabled(row >= 0);
    // Of three buttons, row 0 can only go down, row 2 only up, and row 1 either way.
    m_up->setEnabled(row > 0);
    m_down->setEnabled(row >= 0 && row + 1 < m_current->count());
}

void CToolbarCustomizeDlg::AddSelected()
{
    const QListWidgetItem* item = m_available->currentItem();
    if (!item)
        return;
    std::vector<UINT> ids = m_frame.GetViewToolbarLayout();
    int row = m_current->currentRow();
    if (row < 0 || row > int(ids.size()))
        row = int(ids.size());
    // The new button takes the chosen row and becomes the current one: X added at row 1 of A, B, C
    // gives A, X, B, C, and the next addition goes before X.
    ids.insert(ids.begin() + row, ItemId(item));
    Apply(ids, row);
}

void CToolbarCustomizeDlg::RemoveSelected()
{
    std::vector<UINT> ids = m_frame.GetViewToolbarLayout();
    const int row = m_current->currentRow();
    if (row < 0 || row >= int(ids.size()))
        return;
    ids.erase(ids.begin() + row);
    // The same row now holds the button that followed. After the last of five goes, row 4 no
    // longer exists and Fill falls back to row 3.
    Apply(ids, row);
}

// Swaps the chosen button with the one step rows away, and the choice follows it. The buttons pass
// -1 and 1; a larger step would exchange two buttons without shifting those between. A target
// outside the layout, such as -1 from row 0, changes nothing.
void CToolbarCustomizeDlg::MoveSelected(int step)
{
    std::vector<UINT> ids = m_frame.GetViewToolbarLayout();
    const int row = m_current->currentRow();
    const int to = row + step;
    if (row < 0 || to < 0 || row >= int(ids.size()) || to >= int(ids.size()))
        return;
    std::swap(ids[size_t(row)], ids[size_t(to)]);
    Apply(ids, to);
}

void CToolbarCustomizeDlg::Reset()
{
    // The default goes through Apply like any other edit, so it replaces the toolbar at once.
    const std::span<const UINT> layout = ToolbarLayout::DefaultViewLayout();
    Apply(std::vector<UINT>(layout.begin(), layout.end()), 0);
}
