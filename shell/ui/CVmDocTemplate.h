#pragma once
// The document template of records: a document, its child frame and its
// EEG view, made together when a record opens and gone together when its
// last view closes.

#include <QString>

#include <memory>
#include <vector>

class CVmDoc;
class CVmView;
class QMdiArea;
class QObject;

class CVmDocTemplate
{
public:
    /// The template's resource id.
    static constexpr unsigned kId = 129;

    explicit CVmDocTemplate(QMdiArea* area);
    ~CVmDocTemplate();
    CVmDocTemplate(const CVmDocTemplate&) = delete;
    CVmDocTemplate& operator=(const CVmDocTemplate&) = delete;

    /// Opens the record at \a path in a new child frame; null when it
    /// cannot be opened (the document has told the user why).
    CVmView* OpenDocumentFile(const QString& path);
    /// A new, empty record in a new child frame.
    CVmView* OpenNewDocument();
    /// Every view of every open record gets update \a hint; \a sender, a
    /// view, is left out.
    void UpdateAllViews(QObject* sender, int hint);
    int GetDocumentCount() const { return int(m_documents.size()); }
    /// The open records, oldest first.
    std::vector<CVmDoc*> GetDocuments() const;
    /// Closes every window of \a doc; the document goes with the last one.
    /// A modified record asks whether to save it first.
    void CloseDocument(CVmDoc* doc);

private:
    /// The child frame and view of \a doc, which the template keeps.
    CVmView* ShowDocument(std::unique_ptr<CVmDoc> doc);
    void OnViewGone(CVmDoc* doc);

    QMdiArea* m_pArea;
    bool m_bClosing = false;
    std::vector<std::unique_ptr<CVmDoc>> m_documents;
};
