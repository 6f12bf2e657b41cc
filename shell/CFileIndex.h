#pragma once
// The record file index without its window: the catalogue of items in the
// order they came, the items that pass the filter in display order, the
// sort column, and the index file. Used on the user-interface thread only;
// a scan hands its findings over to it.

#include "core/CRefObject.h"
#include "shell/CFileListItem.h"

#include <QString>

#include <vector>

class CFileIndex
{
public:
    using ItemPtr = CRefPtr<CFileListItem>;

    /// "vm6.idx" in the application-data folder; empty without one.
    static QString DefaultPath();

    struct LoadResult {
        enum Status { missing, loaded, unreadable, damaged } status = missing;
        QString error;     // why it could not be read
        QString asidePath; // where a damaged file was moved; empty if it stayed
    };
    /// Empties the catalogue and reads \a path. A damaged file (another
    /// format number, a bad item, a cut file) leaves the catalogue empty
    /// and is renamed aside, so that the next save cannot overwrite it.
    /// Stored paths that lost characters to the 8-bit code page are found
    /// again on disk where one file matches.
    LoadResult LoadIndex(const QString& path);
    /// Writes the whole catalogue to \a path through a temporary file.
    bool SaveIndex(const QString& path, QString* error = nullptr) const;
    /// The bytes SaveIndex writes.
    QByteArray IndexBytes() const;
    /// Writes \a bytes (IndexBytes) to \a path as SaveIndex does; any thread.
    static bool WriteIndex(const QString& path, const QByteArray& bytes, QString* error = nullptr);

    const std::vector<ItemPtr>& All() const { return m_all; }
    const std::vector<ItemPtr>& Shown() const { return m_shown; }

    /// The columns the filter looks at: the visible ones.
    void SetVisibleColumns(std::vector<UINT> ids) { m_visible = std::move(ids); }
    /// Lower-cases \a text; false when the filter stays as it was.
    bool SetFilter(const QString& text);
    const QString& GetFilter() const { return m_strFilter; }
    bool MatchesFilter(const CFileListItem& item) const;
    /// The shown items again from all, in catalogue order.
    void ApplyFilter();

    int GetSortColumn() const { return m_nSort; }
    void SetSortColumn(int id) { m_nSort = id; }
    /// A click on a column's header: ascending at first, reversed by a
    /// second click.
    void ClickColumn(UINT id);
    /// Sorts the shown items by the sort column; equal keys keep their
    /// order.
    void SortItems();

    struct Update {
        CFileListItem* item = nullptr;
        bool added = false;   // a new item of the catalogue
        int shownRow = -1;    // its row, -1 when it is not shown
        bool appended = false; // a new row at the end of the shown items
    };
    /// Adds or refreshes the item of \a facts' path with its facts. A new
    /// item that passes the filter is appended to the shown items.
    Update UpdateItem(const CFileListItem& facts);
    /// The item of exactly \a path; null when none.
    CFileListItem* Find(const QString& path) const;

    /// Removes every item below \a folder (the folder and a separator
    /// begin its path) and filters again.
    void RemoveBelow(const QString& folder);
    /// Removes \a items from the catalogue and the shown items.
    void Remove(const std::vector<CFileListItem*>& items);

private:
    std::vector<ItemPtr> m_all;
    std::vector<ItemPtr> m_shown;
    std::vector<UINT> m_visible{CFileListItem::IDC_DATE, CFileListItem::IDC_NAME, CFileListItem::IDC_DURATION};
    QString m_strFilter;
    int m_nSort = -int(CFileListItem::IDC_DATE);
};
