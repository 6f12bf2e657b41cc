/*
 * Keeps a document's path, title, modified flag and list of views, and announces changes through
 * signals and view calls. Saving runs from SaveModified through DoFileSave and DoSave to
 * OnSaveDocument, and a false result travels back the same way. The base versions of opening and
 * saving just return false, so a derived class must supply the file work.
 */
#include "storage/CDocument.h"

#include "core/messages/AppMessage.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/ResFormat.h"
#include "model/AppServices.h"
#include "storage/CDocumentView.h"

#include <QFileInfo>

#include <algorithm>

void CDocument::SetPathName(const QString& path, bool addToRecent)
{
    m_strPathName = path;
    // The path is stored first, so a slot on titleChanged already sees it. The same file name in
    // another folder leaves the title equal and emits nothing.
    SetTitle(QFileInfo(path).fileName());
    if (addToRecent && !path.isEmpty()) {
        if (AppServices* app = GetAppServices())
            app->AddToRecentFileList(QFileInfo(path).absoluteFilePath());
    }
}

void CDocument::SetTitle(const QString& title)
{
    if (title == m_strTitle)
        return;
    m_strTitle = title;
    Q_EMIT titleChanged();
}

void CDocument::SetModifiedFlag(bool modified)
{
    if (modified == m_bModified)
        return;
    m_bModified = modified;
    Q_EMIT titleChanged();
}

void CDocument::AddView(CDocumentView* view)
{
    // Null and duplicates are ignored, so one view is not updated twice in a round.
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CDocument::RemoveView(CDocumentView* view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

void CDocument::UpdateAllViews(CDocumentView* sender, UINT hint, CObject* hintObject)
{
    // A copy: a view may leave while it updates.
    const std::vector<CDocumentView*> views = m_views;
    for (CDocumentView* view : views) {
        // Looks the pointer up in the live list before using it, since an earlier view's OnUpdate
        // may have removed and destroyed this one. Views added during the loop wait for the next
        // update.
        if (view != sender
            && std::find(m_views.begin(), m_views.end(), view) != m_views.end())
            view->OnUpdate(sender, hint, hintObject);
    }
    Q_EMIT updated(hint);
}

void CDocument::SendToAllViews(UINT message)
{
    const std::vector<CDocumentView*> views = m_views;
    for (CDocumentView* view : views) {
        // This check must precede the dynamic_cast, which would read a destroyed view.
        if (std::find(m_views.begin(), m_views.end(), view) == m_views.end())
            continue;
        if (auto* object = dynamic_cast<QObject*>(view))
            sendAppMessage(object, message);
    }
}

bool CDocument::OnNewDocument()
{
    DeleteContents();
    // Cleared directly, because SetPathName with an empty path would also empty the title.
    m_strPathName.clear();
    // Comes after DeleteContents, so a flag raised while emptying does not survive.
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnOpenDocument(const QString&)
{
    return false;
}

bool CDocument::OnSaveDocument(const QString&)
{
    return false;
}

bool CDocument::DoSave(const QString& path, bool)
{
    return !path.isEmpty() && OnSaveDocument(path);
}

bool CDocument::DoFileSave()
{
    // exists() is needed because isWritable() is also false for a missing file; a deleted file is
    // thus written again under its own name.
    const QFileInfo file(m_strPathName);
    // A file that exists but cannot be written is saved under a new name.
    if (m_strPathName.isEmpty() || (file.exists() && !file.isWritable()))
        return DoSave(QString());
    return DoSave(m_strPathName);
}

bool CDocument::SaveModified()
{
    if (!IsModified())
        return true;
    const QString name = m_strPathName.isEmpty() ? m_strTitle : m_strPathName;
    switch (AfxMessageBox(FormatResString(kAskToSave, name), MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDCANCEL: return false;
    // A save that fails or is cancelled returns false and so stops the closing; answering No
    // discards the changes and returns true.
    case IDYES: return DoFileSave();
    default: return true;
    }
}

void CDocument::OnCloseDocument()
{
    Q_EMIT closeRequested();
}
