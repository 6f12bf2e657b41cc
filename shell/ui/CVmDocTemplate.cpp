#include "shell/ui/CVmDocTemplate.h"

#include "display/ui/CVmView.h"
#include "platform/compound/CCompoundStorage.h"
#include "shell/ui/CChildFrame.h"
#include "storage/CVmDoc.h"

#include <QMdiArea>

CVmDocTemplate::CVmDocTemplate(QMdiArea* area) : m_pArea(area) {}

CVmDocTemplate::~CVmDocTemplate()
{
    // Views still open go first: they hold their documents.
    m_bClosing = true;
    for (const auto& doc : m_documents)
        for (CDocumentView* view : std::vector<CDocumentView*>(doc->GetViews()))
            delete dynamic_cast<CVmView*>(view);
    m_documents.clear();
}

CVmView* CVmDocTemplate::OpenDocumentFile(const QString& path)
{
    auto doc = std::make_unique<CVmDoc>();
    // Older records are compound files; the document reads them itself.
    const bool older = CCompoundStorage::IsCompoundFile(path);
    if (older ? !doc->LoadLegacyFile(path) : !doc->OpenContainer(path))
        return nullptr;
    CVmDoc* document = doc.get();
    m_documents.push_back(std::move(doc));

    auto* view = new CVmView(document);
    auto* frame = new CChildFrame(view);
    frame->SetCaptionSource([document] {
        return document->GetTitle() + (document->IsModified() ? QStringLiteral(" *") : QString());
    });
    QObject::connect(document, &CDocument::titleChanged, frame, &CChildFrame::OnUpdateFrameTitle);
    QObject::connect(frame, &QMdiSubWindow::windowStateChanged, view,
                     [view](Qt::WindowStates before, Qt::WindowStates now) {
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
    if (m_bClosing || !doc->GetViews().empty())
        return;
    std::erase_if(m_documents, [doc](const std::unique_ptr<CVmDoc>& d) { return d.get() == doc; });
}

void CVmDocTemplate::UpdateAllViews(QObject* sender, int hint)
{
    auto* view = qobject_cast<CVmView*>(sender);
    for (const auto& doc : m_documents)
        doc->UpdateAllViews(view, UINT(hint));
}
