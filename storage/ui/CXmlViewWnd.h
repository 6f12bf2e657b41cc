#pragma once
// The file-structure view: a tree of a record's structure, the Name/Value
// list of the selected node's attributes, a splitter between them whose
// place is kept as a share of the width, and a toolbar button that deletes
// the chunk selected in the tree. Only a child of the "Chunks" node is a
// chunk, and its item names the chunk itself, not its place: a chunk that
// has gone meanwhile is deleted no more. The tree is built again after
// every change of the record, keeping the open branches and the selected
// item. The window deletes itself when closed.

#include "core/CRefObject.h"
#include "core/xml/CXmlNode.h"
#include "model/CChunk.h"
#include "platform/WinTypes.h"

#include <QWidget>

#include <memory>
#include <vector>

class CFileStructureWindow;
class CVmDoc;
class QAction;
class QSplitter;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

class CXmlViewWnd : public QWidget
{
    Q_OBJECT
public:
    enum { IDC_TREE = 10, IDC_LIST = 11, IDR_TOOLBAR = 31007, ID_DELETE_CHUNK = 33896 };
    /// Where the document's window keeps its settings.
    static inline const QString kDocumentPrefix = QStringLiteral("FileStructureWnd");
    /// The splitter bar's width in pixels.
    static constexpr int kSplitterWidth = 6;

    /// A window on \a doc's structure, its settings kept under \a prefix.
    CXmlViewWnd(QWidget* owner, CVmDoc& doc, const QString& prefix = kDocumentPrefix);
    /// Keeps the placement, the list's columns and "xSlider".
    ~CXmlViewWnd() override;

    /// Shows the window titled \a title, at (100, 300) and 600 x 400 until
    /// the user placed it.
    void CreatePopup(const QString& title);
    /// Shows the tree of \a root (the window takes a reference on it).
    void FillTree(CXmlNode* root);
    /// The toolbar's command: deletes the chunk of the selected item, as
    /// one undo step, and builds the tree again; nothing for an item that
    /// is no chunk, or whose chunk the record no longer has.
    void OnDeleteChunk();
    /// The tree of the record as it is now, with the same branches open and
    /// the same item selected where they are still there.
    void Rebuild();

    /// The splitter's place as a share of the width, 0 to 1.
    double GetSplitterRatio() const { return m_ratio; }

    QTreeWidget* GetTree() const { return m_tree; }
    QTreeWidget* GetList() const { return m_list; }
    QSplitter* GetSplitter() const { return m_splitter; }
    QAction* GetDeleteChunkAction() const { return m_deleteChunk; }

    /// The window of the document's file-structure seam: a new window on
    /// \a doc showing \a root, owned by \a owner.
    static std::unique_ptr<CFileStructureWindow> Open(QWidget* owner, CVmDoc& doc, const QString& title,
                                                      CXmlNode* root);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddNode(QTreeWidgetItem* parent, CXmlNode* node, int chunkIndex);
    void OnTreeSelectionChanged();
    void ApplyRatio();
    /// A change of the record: the tree is built again once the change is
    /// done, while recording at most once a second.
    void OnDocumentUpdated(UINT hint);

    CVmDoc& m_doc;
    QString m_prefix;
    double m_ratio = 0.5;
    CRefPtr<CXmlNode> m_root;
    // The chunks the tree shows, held so that none of them is mistaken
    // for another.
    std::vector<CRefPtr<CChunk>> m_chunks;
    QTimer* m_rebuild = nullptr;
    QToolBar* m_toolBar = nullptr;
    QAction* m_deleteChunk = nullptr;
    QSplitter* m_splitter = nullptr;
    QTreeWidget* m_tree = nullptr;
    QTreeWidget* m_list = nullptr;
};
