/*
 * Shows a node tree as tree items, with the selected node's attributes in a list, and builds it
 * all anew when the document reports a change. The items hold bare pointers; m_root and m_chunks
 * hold the references that keep nodes and chunks alive, and FillTree renews both sides together.
 * Document updates only start a timer that ends in Rebuild, while deleting a chunk calls Rebuild
 * directly. No item outlives a rebuild, so open branches and the selection are carried over as
 * paths of texts.
 */
#include "storage/ui/CXmlViewWnd.h"

#include "core/messages/UpdateHints.h"
#include "core/settings/Profile.h"
#include "core/ui/CommandActions.h"
#include "core/ui/WindowPlacement.h"
#include "storage/CVmDoc.h"
#include "storage/FileStructureWindow.h"
#include "storage/ui/StoragePictures.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QRect kXmlDefaultRect(100, 300, 600, 400);
const QString kRatioKey = QStringLiteral("xSlider");
constexpr int kDefaultRatioPercent = 50;
constexpr int kXmlColumnWidth = 100;
constexpr int kNodeRole = Qt::UserRole;
constexpr int kChunkRole = Qt::UserRole + 1;
// New data while recording change the tree no more often than this.
constexpr int kXmlRecordingRebuildMs = 1000;

CXmlNode* NodeOf(const QTreeWidgetItem* item)
{
    // The pointer is borrowed: it holds only as long as m_root keeps the tree the item was made
    // from.
    return item ? static_cast<CXmlNode*>(item->data(0, kNodeRole).value<void*>()) : nullptr;
}

// The item's texts from the root down: what names it in a tree built again.
QStringList XmlItemPath(const QTreeWidgetItem* item)
{
    QStringList path;
    for (; item; item = item->parent())
        path.prepend(item->text(0));
    return path;
}

// Goes down one level for each text and takes the first child that matches, so among siblings with
// equal texts the first is found. Null when a level has no match, and for an empty path, so
// Rebuild selects nothing when nothing was selected before.
QTreeWidgetItem* XmlItemAt(const QTreeWidget* tree, const QStringList& path)
{
    QTreeWidgetItem* item = nullptr;
    for (const QString& text : path) {
        QTreeWidgetItem* next = nullptr;
        const int count = item ? item->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* child = item ? item->child(i) : tree->topLevelItem(i);
            if (child->text(0) == text)
                next = child;
        }
        if (!next)
            return nullptr;
        item = next;
    }
    return item;
}

// The document's seam holds the window; the window may go first, with the
// main window that owns it.
class StructureWindow final : public CFileStructureWindow
{
public:
    explicit StructureWindow(CXmlViewWnd* window) : m_window(window) {}
    // QPointer turns null once the owner has deleted the window, and deleting null does nothing.
    ~StructureWindow() override { delete m_window.data(); }
    bool IsVisible() const override { return m_window && m_window->isVisible(); }

private:
    QPointer<CXmlViewWnd> m_window;
};

} // namespace

CXmlViewWnd::CXmlViewWnd(QWidget* owner, CVmDoc& doc, const QString& prefix)
    : QWidget(owner, Qt::Tool), m_doc(doc), m_prefix(prefix)
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QString::number(IDR_TOOLBAR));
    m_toolBar->setIconSize(QSize(16, 16));
    m_deleteChunk = m_toolBar->addAction(StoragePicture(QStringLiteral("toolbar/33896.svg")),
                                         CommandShortName(ID_DELETE_CHUNK));
    SetCommandId(m_deleteChunk, ID_DELETE_CHUNK);
    connect(m_deleteChunk, &QAction::triggered, this, &CXmlViewWnd::OnDeleteChunk);

    m_tree = new QTreeWidget;
    m_tree->setObjectName(QString::number(IDC_TREE));
    m_tree->setHeaderHidden(true);
    m_tree->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_list = new QTreeWidget;
    m_list->setObjectName(QString::number(IDC_LIST));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    for (int i = 0; i < m_list->columnCount(); ++i)
        m_list->header()->resizeSection(i, kXmlColumnWidth);
    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->setHandleWidth(kSplitterWidth);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(m_list);
    m_splitter->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_splitter, 1);

    RestoreListColumns(m_list, m_prefix + QStringLiteral("RightList"));
    // Kept as a whole percent, so 50 gives 0.5; the clamp brings a stored 250 down to 1.0.
    m_ratio = std::clamp(GetProfileInt(m_prefix + QStringLiteral("XML_View"), kRatioKey, kDefaultRatioPercent) * 0.01,
                         0.0, 1.0);
    // The share is measured to the middle of the handle: at a width of 600, position 297 gives
    // (297 + 3) / 600 = 0.5. ApplyRatio takes the same 3 pixels off again; if the two differed,
    // the handle would shift at each resize after a drag.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this](int position) {
        if (m_splitter->width() > 0)
            m_ratio = std::clamp(double(position + kSplitterWidth / 2) / m_splitter->width(), 0.0, 1.0);
    });
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &CXmlViewWnd::OnTreeSelectionChanged);
    m_rebuild = new QTimer(this);
    m_rebuild->setSingleShot(true);
    connect(m_rebuild, &QTimer::timeout, this, &CXmlViewWnd::Rebuild);
    connect(&m_doc, &CDocument::updated, this, &CXmlViewWnd::OnDocumentUpdated);
}

CXmlViewWnd::~CXmlViewWnd()
{
    SaveWindowPlacement(this, m_prefix);
    SaveListColumns(m_list, m_prefix + QStringLiteral("RightList"));
    // A hair above, so that a share of exactly 30 % is kept as 30.
    WriteProfileInt(m_prefix + QStringLiteral("XML_View"), kRatioKey, int(std::trunc(m_ratio * 100.0 + 1e-6)));
}

void CXmlViewWnd::CreatePopup(const QString& title)
{
    setWindowTitle(title);
    RestoreWindowPlacement(this, m_prefix, true, &kXmlDefaultRect);
    // Gives the splitter its width at once, as ApplyRatio computes from the width it finds.
    layout()->activate();
    ApplyRatio();
    m_tree->setFocus();
}

// At a width of 600 and a share of 0.25, the left side gets 150 - 3 = 147 and the right 600 - 147
// - 6 = 447. Neither goes below zero in a very narrow window. setSizes sends no splitterMoved, so
// the rounding here does not creep into m_ratio.
void CXmlViewWnd::ApplyRatio()
{
    const int width = m_splitter->width();
    const int left = std::max(int(std::trunc(width * m_ratio)) - kSplitterWidth / 2, 0);
    m_splitter->setSizes({left, std::max(width - left - kSplitterWidth, 0)});
}

bool CXmlViewWnd::eventFilter(QObject* watched, QEvent* event)
{
    // The splitter keeps its share of the width as the window is resized.
    if (watched == m_splitter && event->type() == QEvent::Resize)
        ApplyRatio();
    return QWidget::eventFilter(watched, event);
}

void CXmlViewWnd::FillTree(CXmlNode* root)
{
    // The items go first, while what they point at is still held: clearing can report a changed
    // selection, and no item may be left with a pointer to a released node. A null root leaves the
    // window empty.
    m_tree->clear();
    m_list->clear();
    m_chunks.clear();
    m_root.reset(root);
    if (!root)
        return;
    AddNode(nullptr, root, -1);
    m_tree->topLevelItem(0)->setExpanded(true);
}

// Makes the item of a node, then those of its children by recursion. chunkIndex is the node's
// place among the record's chunks, or -1 for a node that is no chunk. A node A with the text b
// shows as A(b), and Rebuild finds the item again by that whole text, so a changed text loses its
// open state.
void CXmlViewWnd::AddNode(QTreeWidgetItem* parent, CXmlNode* node, int chunkIndex)
{
    QString text = node->m_strName;
    if (!node->m_strText.isEmpty())
        text += u'(' + node->m_strText + u')';
    auto* item = parent ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(m_tree, {text});
    item->setData(0, kNodeRole, QVariant::fromValue<void*>(node));
    // The tree is made from the record as it is: the place is the chunk's.
    if (chunkIndex >= 0 && chunkIndex < m_doc.m_Chunks.GetSize()) {
        // The role gets the address of the chunk, not of the vector's element, so m_chunks may
        // grow while items are added.
        m_chunks.emplace_back(m_doc.m_Chunks[chunkIndex]);
        item->setData(0, kChunkRole, QVariant::fromValue<void*>(m_chunks.back().get()));
    }
    if (parent && node->m_strName.contains(QLatin1String("Chunk ")))
        parent->setExpanded(true);
    // The chunks are the children of the root's "Chunks" node, each by its
    // place; a name elsewhere that looks like one is no chunk.
    const bool chunkList = parent && !parent->parent() && node->m_strName == QLatin1String("Chunks");
    for (qsizetype i = 0; i < node->m_children.GetSize(); ++i)
        AddNode(item, node->m_children[i], chunkList ? int(i) : -1);
}

void CXmlViewWnd::OnTreeSelectionChanged()
{
    // Cleared before the checks, so an empty selection leaves no attributes of the former node
    // behind.
    m_list->clear();
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    const CXmlNode* node = selected.isEmpty() ? nullptr : NodeOf(selected.first());
    if (!node)
        return;
    for (qsizetype i = 0; i < node->m_attributes.GetSize(); ++i)
        new QTreeWidgetItem(m_list, {node->m_attributes[i]->m_strName, node->m_attributes[i]->m_strValue});
}

void CXmlViewWnd::OnDeleteChunk()
{
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    if (selected.isEmpty())
        return;
    // An item without this role gives a null pointer, which marks it as no chunk.
    const auto* chunk = static_cast<const CChunk*>(selected.first()->data(0, kChunkRole).value<void*>());
    if (!chunk)
        return;
    // Compares addresses, as places may have shifted since the tree was built. The index ends at
    // -1 when the record no longer has the chunk; the rebuild below still runs and drops the
    // outdated item.
    qsizetype index = m_doc.m_Chunks.GetSize() - 1;
    while (index >= 0 && m_doc.m_Chunks[index] != chunk)
        --index;
    if (index >= 0)
        m_doc.DeleteChunk(index);
    Rebuild();
}

void CXmlViewWnd::OnDocumentUpdated(UINT hint)
{
    // A running timer is only ever brought forward. With new data at 0 ms and again at 300 ms, the
    // 700 ms left stand, so a steady stream cannot put the rebuild off. Another change at 400 ms
    // restarts it with 0, and the tree is built on return to the event loop, once for several
    // changes in a row.
    const int delay = hint == HINT_NEW_DATA ? kXmlRecordingRebuildMs : 0;
    if (!m_rebuild->isActive() || m_rebuild->remainingTime() > delay)
        m_rebuild->start(delay);
}

void CXmlViewWnd::Rebuild()
{
    // This build covers whatever a waiting one was for.
    m_rebuild->stop();
    // The paths must be taken before FillTree deletes the items.
    QList<QStringList> open;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->isExpanded())
            open.append(XmlItemPath(*it));
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    const QStringList current = selected.isEmpty() ? QStringList() : XmlItemPath(selected.first());
    // The temporary lasts to the end of this statement, so the tree is still alive when FillTree
    // takes its own reference.
    FillTree(m_doc.MakeStructureTree().get());
    for (const QStringList& path : open)
        if (QTreeWidgetItem* item = XmlItemAt(m_tree, path))
            item->setExpanded(true);
    // Making the item current also selects it, which fills the attribute list again through
    // OnTreeSelectionChanged.
    if (QTreeWidgetItem* item = XmlItemAt(m_tree, current))
        m_tree->setCurrentItem(item);
}

std::unique_ptr<CFileStructureWindow> CXmlViewWnd::Open(QWidget* owner, CVmDoc& doc, const QString& title,
                                                        CXmlNode* root)
{
    // The tree is filled before the window is placed and shown. The returned object deletes the
    // window at its own end, unless the owner did so before.
    auto* window = new CXmlViewWnd(owner, doc);
    window->FillTree(root);
    window->CreatePopup(title);
    return std::make_unique<StructureWindow>(window);
}
