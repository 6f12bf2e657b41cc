#pragma once
// The file-structure view: a tree of a record's structure, the Name/Value
// list of the selected node's attributes, a splitter between them whose
// place is kept as a share of the width, and a toolbar button that deletes
// the chunk selected in the tree. Only a child of the "Chunks" node is a
// chunk, by the index its item carries; after a deletion the tree is built
// again, so that every item names the chunk it shows. The window deletes
// itself when closed.

#include "core/CRefObject.h"
#include "core/xml/CXmlNode.h"

#include <QWidget>

#include <memory>

class CFileStructureWindow;
class CVmDoc;
class QAction;
class QSplitter;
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
    /// is no chunk.
    void OnDeleteChunk();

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

    CVmDoc& m_doc;
    QString m_prefix;
    double m_ratio = 0.5;
    CRefPtr<CXmlNode> m_root;
    QToolBar* m_toolBar = nullptr;
    QAction* m_deleteChunk = nullptr;
    QSplitter* m_splitter = nullptr;
    QTreeWidget* m_tree = nullptr;
    QTreeWidget* m_list = nullptr;
};
