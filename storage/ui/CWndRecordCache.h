#pragma once
// The record cache window: a tool window listing the chunk files of the
// record cache folder (name, start, duration) with a summary of the
// selection below, and "Create file", which hands copies of the selected
// chunks, with the events and video of their sync files, to the
// application for a new record. Enter creates, Escape closes; the window
// reads the folder once, when it opens, and deletes itself when closed.

#include "storage/RecordCacheListing.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

class CWndRecordCache : public QWidget
{
    Q_OBJECT
public:
    enum { IDC_LIST = 1193, IDC_CREATE = 3029, IDC_INFO = 253 };
    /// Where the window keeps its placement and the list its columns.
    static inline const QString kPlacementSection = QStringLiteral("CWndRecordCache");
    static inline const QString kColumnsSection = QStringLiteral("CRecCacheList");

    /// What "Create file" hands a selection to: the application makes a
    /// new record of it.
    using RecordMaker = std::function<void(RecordCacheSelection& selection)>;

    /// Shows the window on the record cache folder \a folder, owned by
    /// \a parent; reading a large folder shows the installed progress.
    CWndRecordCache(QWidget* parent, const QString& folder, RecordMaker makeRecord);
    /// Keeps the placement and the column widths.
    ~CWndRecordCache() override;

    QTreeWidget* GetList() const { return m_list; }
    QPushButton* GetCreateButton() const { return m_create; }
    QLabel* GetInfo() const { return m_info; }
    const CRecordCacheListing& GetListing() const { return m_listing; }

    /// "Create file": a new record of the selection, when there is one.
    void OnCreateFile();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnSelectionChanged();
    /// The listing's rows of the selected items, top to bottom.
    std::vector<qsizetype> SelectedRows() const;
    void LayOut();

    CRecordCacheListing m_listing;
    RecordMaker m_makeRecord;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_create = nullptr;
    QLabel* m_info = nullptr;
};

/// Opens a record cache window on the application's cache folder;
/// \a makeRecord makes the records it creates.
CWndRecordCache* ShowRecordCache(QWidget* parent, CWndRecordCache::RecordMaker makeRecord);
