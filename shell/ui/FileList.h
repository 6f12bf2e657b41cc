#pragma once
// The record file index window ("File List", F11): the catalogue of
// recorded examinations with a filter box, sortable columns the user
// chooses, "Reindex" of a folder tree on a thread of its own, and opening,
// deleting (to the trash) and showing records in the file manager. The
// catalogue is kept in "vm6.idx", saved 5 s after the last change, after
// each scan and when the window goes, on a thread of its own.

#include "core/keys/CAccelTable.h"
#include "core/ui/CListColumns.h"
#include "core/ui/CListToolWnd.h"
#include "shell/CFileIndex.h"
#include "platform/DurableQueue.h"
#include "shell/CReindexScan.h"

#include <QTimer>

#include <functional>
#include <memory>

class CAccelActions;
class CVmDoc;
class FileListModel;
class QLineEdit;
class QMenu;

class FileList : public CListToolWnd
{
    Q_OBJECT
public:
    static constexpr UINT IDS_TITLE = 210;
    static constexpr int IDC_LIST = 239;
    static constexpr int IDC_FILTER = 321;
    static constexpr UINT ID_OPEN_DOCUMENT = 33847;
    static constexpr UINT ID_SEARCH = 33837;
    static constexpr UINT ID_REINDEX = 33838;
    static constexpr UINT ID_COPY_DOCUMENT = 33845;
    static constexpr UINT ID_DELETE_DOCUMENT = 33840;
    static constexpr UINT ID_OPEN_FOLDER = 256;
    static constexpr UINT ID_LIST_COLUMNS = 247;
    static constexpr UINT ID_TAB = 9;
    static constexpr int kFilterDelay = 150;  // ms after the last key
    static constexpr int kSaveDelay = 5000;   // ms after the last change

    /// Reads the index at \a indexPath (empty: "vm6.idx" of the
    /// application-data folder).
    explicit FileList(QWidget* owner, const QString& indexPath = {});
    ~FileList() override;

    /// Adds or refreshes the row of an opened record, from its file while
    /// the record holds changes the file does not.
    void UpdateItem(CVmDoc* doc);
    void UpdateItem(const CFileListItem& facts);

    void OnOpenFile();
    /// Asks for a folder and scans it; while a scan runs, stops it.
    void OnReindex();
    /// Scans \a folder (what OnReindex does once the folder is chosen).
    void Reindex(const QString& folder);
    void OnDeleteDocument();
    void OnOpenFolder();
    /// Stops a scan and waits for it; what it found stays.
    void StopReindex();
    bool IsReindexing() const { return m_scan.IsRunning(); }
    /// Writes the index, when a save is due or \a always, on a thread of
    /// its own; \a then runs there once it was written (or failed). The
    /// window's going waits for what was asked.
    void SaveIndex(bool always = true, std::function<void()> then = {});

    /// Opens a record in the workstation.
    void SetOpener(std::function<void(const QString&)> open) { m_open = std::move(open); }
    /// Opens a record quietly on the scan's thread (tests give their own).
    void SetScanOpener(CReindexScan::Opener opener) { m_scanOpener = std::move(opener); }
    /// Shows files in the file manager; by default over D-Bus, else their
    /// folder.
    void SetFolderShower(std::function<void(const QStringList&)> show) { m_showFolder = std::move(show); }

    CFileIndex& Index() { return m_index; }
    const QString& IndexPath() const { return m_strIndexPath; }
    FileListModel* Model() const { return m_model; }
    QLineEdit* FilterBox() const { return m_filter; }
    CListColumns& Columns() { return m_columns; }
    QString StatusText() const;
    /// The selected rows' items, in row order.
    std::vector<CFileListItem*> SelectedItems() const;
    /// Runs the filter now, as its timer does.
    void OnFilterTimer();
    bool OnCommand(UINT id) override;

Q_SIGNALS:
    /// A scan ended (finished or stopped) and its rows are saved.
    void reindexDone(int count);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateColumns();
    void RegisterCommands();
    void ShowContextMenu(QPoint at);
    void Refresh();
    void UpdateSortIndicator();
    void UpdateIconColumn();
    void SetStatus(const QString& text);
    void ScheduleSave();
    void OnScanFolder(const QString& folder);
    void OnScanDone(int count);
    bool MoveToTrash(const QString& path);
    void ShowInFolder(const QStringList& paths);

    CFileIndex m_index;
    QString m_strIndexPath;
    FileListModel* m_model;
    CListColumns m_columns;
    QLineEdit* m_filter = nullptr;
    QTimer m_filterTimer;
    QTimer m_saveTimer;
    CReindexScan m_scan;
    CReindexScan::Opener m_scanOpener;
    QString m_strReindexFolder;
    QString m_strScanFolder;
    int m_nScanCount = 0;
    std::function<void(const QString&)> m_open;
    std::function<void(const QStringList&)> m_showFolder;
    CAccelTable m_filterAccel;
    CAccelActions* m_pFilterKeys = nullptr;
    // Writes the index, each write after the one before; at the end the
    // application's durable queue waits for what was asked.
    std::shared_ptr<DurableQueue> m_indexWriter = std::make_shared<DurableQueue>();
};
