// The storage windows of the application: the record cache window and the
// records it makes, the file-structure window the records open, and the
// trim of the record cache at exit.

#include "shell/ui/CVmApp.h"

#include "core/messages/CCmdUI.h"
#include "core/messages/CommandIds.h"
#include "model/CVideoSegment.h"
#include "storage/CVmDoc.h"
#include "storage/FileStructureWindow.h"
#include "storage/RecordCacheTrim.h"
#include "storage/ui/CWndRecordCache.h"
#include "storage/ui/CXmlViewWnd.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/FileList.h"

void CVmApp::RegisterStorageWindows()
{
    On(ID_RECORD_CACHE, [this] { OnRecordCache(); });
    OnUpdate(ID_RECORD_CACHE, [](CCmdUI& ui) { ui.Enable(); });
    SetFileStructureWindowFactory([this](CVmDoc& doc, const QString& caption, CXmlNode* root) {
        return CXmlViewWnd::Open(GetMainWnd(), doc, caption, root);
    });
    // The records are closed by then; what the journals left for the next
    // start name stays, whatever its age.
    m_hooks.restoreAbsTiming = [](CVideoSegment& segment) { segment.RestoreAbsTiming(); };
    m_hooks.trimRecordCache = [](const QString& folder, qint64 limit) { TrimRecordCache(folder, limit); };
}

void CVmApp::OnRecordCache()
{
    ShowRecordCache(GetMainWnd(), [this](RecordCacheSelection& selection) {
        NewDocumentFromChunks(selection.chunks, selection.events, selection.videos);
    });
}

void CVmApp::UpdateFileListItem(QObject* document)
{
    CMainFrame* frame = GetMainFrame();
    if (auto* doc = qobject_cast<CVmDoc*>(document); doc && frame && frame->GetFileList())
        frame->GetFileList()->UpdateItem(doc);
}
