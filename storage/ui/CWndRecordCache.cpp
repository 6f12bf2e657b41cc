/*
 * Reads the cache folder into a listing once, in the constructor, and shows one item for each
 * listing row. The row number stored in the item is the link back to the listing. A selection
 * change and the create command both gather the selected rows and have the listing collect them
 * into a fresh selection, used for the summary text or handed to the record maker. The children
 * are placed by hand on each resize.
 */
#include "storage/ui/CWndRecordCache.h"

#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "core/ui/WindowPlacement.h"
#include "model/AppServices.h"
#include "storage/SaveProgress.h"
#include "storage/StorageStrings.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>

namespace {

// Placed at (100, 100)-(500, 500) on the screen until the user moves it.
const QRect kCacheDefaultRect(100, 100, 400, 400);
constexpr int kCacheColumnWidth = 100;
constexpr int kRowRole = Qt::UserRole;

} // namespace

CWndRecordCache::CWndRecordCache(QWidget* parent, const QString& folder, RecordMaker makeRecord)
    : QWidget(parent, Qt::Tool), m_makeRecord(std::move(makeRecord))
{
    // Closing deletes the window and so runs the destructor that keeps the settings; a pointer to
    // the window must not be used after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(LoadStr(IDS_RECORD_CACHE_TITLE));
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QString::number(IDC_LIST));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({LoadStr(IDS_RECORD_CACHE_FILE), LoadStr(IDS_RECORD_CACHE_START),
                             LoadStr(IDS_RECORD_CACHE_DURATION)});
    for (int i = 0; i < m_list->columnCount(); ++i)
        m_list->header()->resizeSection(i, kCacheColumnWidth);
    m_info = new QLabel(LoadStr(IDS_RECORD_CACHE_NO_INFO), this);
    m_info->setObjectName(QString::number(IDC_INFO));
    m_create = new QPushButton(LoadStr(IDS_RECORD_CACHE_CREATE), this);
    m_create->setObjectName(QString::number(IDC_CREATE));
    m_create->setDefault(true);
    RestoreWindowPlacement(this, kPlacementSection, true, &kCacheDefaultRect);
    // A first width above zero tells that columns were kept before. A missing value reads as 0,
    // and the columns are then fitted to their texts once the rows are in.
    const bool columnsKept = GetProfileInt(kColumnsSection, QStringLiteral("Width0"), 0) > 0;
    if (columnsKept)
        RestoreListColumns(m_list, kColumnsSection);
    LayOut();

    const std::unique_ptr<CSaveProgress> progress = CreateSaveProgress();
    m_listing.Read(folder, progress.get());
    for (qsizetype row = 0; row < m_listing.GetCount(); ++row) {
        auto* item = new QTreeWidgetItem(
            m_list, {m_listing.GetFileName(row), m_listing.GetStartText(row), m_listing.GetDurationText(row)});
        // Stored as data, so that SelectedRows need not take an item's place in the list for its
        // listing row.
        item->setData(0, kRowRole, qlonglong(row));
        for (int i = 0; i < item->columnCount(); ++i)
            item->setToolTip(i, item->text(i));
    }
    // Until the user sets them, the columns show their texts whole.
    if (!columnsKept) {
        for (int i = 0; i < m_list->columnCount(); ++i) {
            m_list->resizeColumnToContents(i);
            // Fitting only widens: a column that needs 60 pixels stays at 100, one that needs 180
            // gets 180.
            m_list->header()->resizeSection(i, std::max(kCacheColumnWidth, m_list->header()->sectionSize(i)));
        }
    }

    // Connected after the rows are in, so filling the list cannot reach OnSelectionChanged.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CWndRecordCache::OnSelectionChanged);
    connect(m_create, &QPushButton::clicked, this, &CWndRecordCache::OnCreateFile);
    // While the focus is anywhere in the window.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter})
        connect(new QShortcut(key, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut),
                &QShortcut::activated, this, &CWndRecordCache::OnCreateFile);
    connect(new QShortcut(Qt::Key_Escape, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut),
            &QShortcut::activated, this, &QWidget::close);
    m_list->setFocus();
}

CWndRecordCache::~CWndRecordCache()
{
    // The list is a child, deleted by the QWidget destructor after this body, so its columns can
    // still be read here.
    SaveWindowPlacement(this, kPlacementSection);
    SaveListColumns(m_list, kColumnsSection);
}

std::vector<qsizetype> CWndRecordCache::SelectedRows() const
{
    std::vector<qsizetype> rows;
    // Walking the items in list order makes the result independent of the order in which they were
    // selected.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (item->isSelected())
            rows.push_back(qsizetype(item->data(0, kRowRole).toLongLong()));
    }
    return rows;
}

void CWndRecordCache::OnSelectionChanged()
{
    RecordCacheSelection selection;
    m_listing.Collect(SelectedRows(), selection);
    m_info->setText(CRecordCacheListing::InfoText(selection));
}

// Collects the selection anew instead of keeping the one behind the info text. The maker gets a
// reference to a local object that ends with this call, so it must take what it needs before it
// returns.
void CWndRecordCache::OnCreateFile()
{
    RecordCacheSelection selection;
    m_listing.Collect(SelectedRows(), selection);
    // The button stays enabled with nothing selected; an empty selection, or a window made without
    // a maker, ends here without effect.
    if (selection.chunks.GetSize() > 0 && m_makeRecord)
        m_makeRecord(selection);
}

void CWndRecordCache::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayOut();
}

// Uses the three children unchecked, so they must exist before the first resize. In a window of
// 400 x 400 with a button of 80 x 24, the button goes to (320, 376), the list gets 400 x 376 and
// the info text 320 x 24.
void CWndRecordCache::LayOut()
{
    // The button as large as its caption needs, in the bottom-right
    // corner; the list above it, the info text left of it.
    const QSize button = m_create->sizeHint();
    const int bottom = height() - button.height();
    m_create->setGeometry(width() - button.width(), bottom, button.width(), button.height());
    m_list->setGeometry(0, 0, width(), bottom);
    m_info->setGeometry(0, bottom, width() - button.width(), button.height());
}

CWndRecordCache* ShowRecordCache(QWidget* parent, CWndRecordCache::RecordMaker makeRecord)
{
    const AppServices* app = GetAppServices();
    // Without application services the folder is an empty path. The caller must not delete the
    // window after a close, as it has then deleted itself.
    return new CWndRecordCache(parent, app ? app->GetRecCachePath() : QString(), std::move(makeRecord));
}
