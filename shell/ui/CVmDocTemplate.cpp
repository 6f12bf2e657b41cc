/*
 * Makes a document, a child frame and a view for each record opened, and keeps the document in
 * m_documents for as long as a view of it exists. Opening goes through ShowDocument, which
 * connects the three with callbacks; closing comes back through the view's destroyed signal to
 * OnViewGone, which drops the document after its last view. The destructor raises m_bClosing to
 * switch that path off while it deletes views and documents itself.
 */
#include "shell/ui/CVmDocTemplate.h"

#include "display/ui/CVmView.h"
#include "shell/ui/CChildFrame.h"
#include "storage/CVmDoc.h"

#include <QMdiArea>

CVmDocTemplate::CVmDocTemplate(QMdiArea* area) : m_pArea(area) {}

CVmDocTemplate::~CVmDocTemplate()
{
    // Views still open go first: they hold their documents.
    m_bClosing = true;
    // The view list is copied, since deleting a view may take it out of the document's own list
    // during the loop.
    for (const auto& doc : m_documents)
        for (CDocumentView* view : std::vector<CDocumentView*>(doc->GetViews()))
            delete dynamic_cast<CVmView*>(view);
    m_documents.clear();
}

CVmView* CVmDocTemplate::OpenDocumentFile(const QString& path)
{
    auto doc = std::make_unique<CVmDoc>();
    if (!doc->OnOpenDocument(path))
        return nullptr;
    return ShowDocument(std::move(doc));
}

CVmView* CVmDocTemplate::OpenNewDocument()
{
    auto doc = std::make_unique<CVmDoc>();
    if (!doc->OnNewDocument())
        return nullptr;
    return ShowDocument(std::move(doc));
}

CVmView* CVmDocTemplate::ShowDocument(std::unique_ptr<CVmDoc> doc)
{
    CVmDoc* document = doc.get();
    m_documents.push_back(std::move(doc));

    auto* view = new CVmView(document);
    auto* frame = new CChildFrame(view);
    frame->SetCaptionSource([document] { return document->GetCaption(); });
    frame->SetDocumentTarget(document);
    frame->SetPathSource([document] { return document->GetPathName(); });
    // A window that records asks whether to stop first; the last window of
    // a modified record then asks whether to save it.
    frame->SetCloseGuard([document, view] {
        return view->QueryStopRecording()
               && (document->GetViews().size() > 1 || document->SaveModified());
    });
    QObject::connect(document, &CDocument::titleChanged, frame, &CChildFrame::OnUpdateFrameTitle);
    QObject::connect(frame, &QMdiSubWindow::windowStateChanged, view,
                     [view](Qt::WindowStates before, Qt::WindowStates now) {
                         // The exclusive or leaves only the bits that changed: going from active
                         // to active and maximized changes no active bit, so OnActivateView is not
                         // called.
                         if ((before ^ now) & Qt::WindowActive)
                             view->OnActivateView((now & Qt::WindowActive) != 0);
                     });
    QObject::connect(view, &QObject::destroyed, [this, document] { OnViewGone(document); });
    if (m_pArea)
        m_pArea->addSubWindow(frame);
    view->OnInitialUpdate();
    frame->ActivateFrame();
    return view;
}

void CVmDocTemplate::OnViewGone(CVmDoc* doc)
{
    // This counts on the view having left GetViews() before destroyed is emitted; otherwise the
    // list would never be empty here.
    if (m_bClosing || !doc->GetViews().empty())
        return;
    doc->OnCloseDocument();
    std::erase_if(m_documents, [doc](const std::unique_ptr<CVmDoc>& d) { return d.get() == doc; });
}

std::vector<CVmDoc*> CVmDocTemplate::GetDocuments() const
{
    std::vector<CVmDoc*> docs;
    for (const auto& doc : m_documents)
        docs.push_back(doc.get());
    return docs;
}

void CVmDocTemplate::CloseDocument(CVmDoc* doc)
{
    // A copy again, as closing may shrink the list. The frame's close guard can refuse, and then
    // the window and its document stay open.
    for (CDocumentView* view : std::vector<CDocumentView*>(doc->GetViews())) {
        auto* widget = dynamic_cast<CVmView*>(view);
        if (auto* frame = widget ? qobject_cast<CChildFrame*>(widget->parentWidget()) : nullptr)
            frame->close();
    }
}

void CVmDocTemplate::UpdateAllViews(QObject* sender, int hint)
{
    auto* view = qobject_cast<CVmView*>(sender);
    for (const auto& doc : m_documents)
        doc->UpdateAllViews(view, UINT(hint));
}
