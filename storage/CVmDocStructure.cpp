// The record's structure as a tree of named nodes with attributes, and the
// application's one window that shows it.

#include "storage/CVmDoc.h"

#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "core/xml/CXmlNode.h"
#include "storage/FileStructureWindow.h"
#include "storage/StorageStrings.h"

#include <atomic>

namespace {

// The window lives on the user-interface thread; a document destroyed on
// another thread only asks whether it is the one shown.
FileStructureWindowFactory g_factory;
// Hiding the window does not clear this pointer, so non-null does not mean visible.
std::unique_ptr<CFileStructureWindow> g_window;
// Atomic because other threads read it; it is compared, not dereferenced, here.
std::atomic<const CVmDoc*> g_windowDoc{nullptr};

QString Number(int value)
{
    return QString::number(value);
}

} // namespace

void SetFileStructureWindowFactory(FileStructureWindowFactory factory)
{
    g_factory = std::move(factory);
}

void CVmDoc::ShowFileStructure()
{
    // A visible window stays as it is, whichever document it shows. Without a factory nothing can
    // be opened.
    if ((g_window && g_window->IsVisible()) || !g_factory)
        return;
    // A window the user closed is gone: a new one takes its place.
    CloseFileStructure();
    // This local reference is released on return, while the factory gets a plain pointer: a window
    // that needs the tree longer must hold its own reference. The tree is a snapshot and does not
    // follow later changes to the record.
    const CRefPtr<CXmlNode> root = MakeStructureTree();
    g_window = g_factory(*this, LoadStr(IDS_FILE_STRUCTURE) + u' ' + GetTitle(), root.get());
    // The factory may return null; no document then counts as shown.
    g_windowDoc = g_window ? this : nullptr;
}

CRefPtr<CXmlNode> CVmDoc::MakeStructureTree()
{
    const CRefPtr<CXmlNode> root(new CXmlNode(GetTitle()));
    FillStructureTree(root.get());
    return root;
}

void CVmDoc::CloseFileStructure()
{
    // The document is cleared first, and the window is moved out of the global before it is
    // destroyed. Code that runs during its destruction thus finds neither a shown document nor a
    // half-destroyed window.
    g_windowDoc = nullptr;
    std::unique_ptr<CFileStructureWindow> window = std::move(g_window);
    window.reset();
}

bool CVmDoc::IsFileStructureOpen() const
{
    return g_windowDoc.load() == this;
}

bool CVmDoc::IsFileStructureVisible() const
{
    // The address test comes first, so a document that is not shown never touches g_window, which
    // has no protection against other threads.
    return IsFileStructureOpen() && g_window && g_window->IsVisible();
}

// Group nodes are added even when their lists are empty; the lists keep their order in the record.
void CVmDoc::FillStructureTree(CXmlNode* root)
{
    root->NewAttribute(QStringLiteral("schema"), Number(m_nSchema));
    root->NewAttribute(QStringLiteral("Time"), m_StartTime.FormatForUser());
    root->NewAttribute(QStringLiteral("ProgInfo"), m_strProgInfo);

    CXmlNode* view = root->NewChild(QStringLiteral("View Parameters"));
    view->NewAttribute(QStringLiteral("StartPoint"), Number(m_nStartPoint));
    view->NewAttribute(QStringLiteral("Speed"), Number(m_nSpeed));
    view->NewAttribute(QStringLiteral("YScale"), FormatSignificant(m_dYScale, 3));
    view->NewAttribute(QStringLiteral("LoPass"), FormatSignificant(m_dLoPass, 3));
    view->NewAttribute(QStringLiteral("HiPass"), FormatSignificant(m_dHiPass, 3));
    view->NewAttribute(QStringLiteral("Hidden"), Number(m_nHidden));
    view->NewAttribute(QStringLiteral("Synchro"), Number(m_nSynchro));
    view->NewAttribute(QStringLiteral("Labels"), Number(m_bLabels));

    m_FileSummary.FillInfoTree(root->NewChild(QStringLiteral("Patient Info")));

    CXmlNode* chunks = root->NewChild(QStringLiteral("Chunks"));
    for (qsizetype i = 0; i < m_Chunks.GetSize(); ++i)
        m_Chunks[i]->FillInfoTree(chunks->NewChild(QStringLiteral("Chunk %1").arg(i)));

    CXmlNode* montages = root->NewChild(QStringLiteral("Montages"));
    for (qsizetype i = 0; i < m_Montages.GetSize(); ++i)
        m_Montages[i]->FillInfoTree(montages->NewChild(m_Montages[i]->m_strName));

    // The index keeps events with equal text apart: a third event "Spike" becomes "2 Spike". The
    // text is filled in last, so a "%1" inside it is not taken for a placeholder.
    CXmlNode* events = root->NewChild(QStringLiteral("Events"));
    for (qsizetype i = 0; i < m_Events.GetSize(); ++i)
        m_Events[i]->FillInfoTree(
            events->NewChild(QStringLiteral("%1 %2").arg(i).arg(m_Events[i]->GetText())));

    CXmlNode* intervals = root->NewChild(QStringLiteral("Intervals"));
    for (qsizetype i = 0; i < m_Intervals.GetSize(); ++i)
        m_Intervals[i]->FillInfoTree(
            intervals->NewChild(QStringLiteral("%1 %2").arg(i).arg(m_Intervals[i]->m_strName)));

    CXmlNode* videos = root->NewChild(QStringLiteral("VideoSegments"));
    for (qsizetype i = 0; i < m_Videos.GetSize(); ++i)
        m_Videos[i]->DumpProperties(videos->NewChild(QStringLiteral("VideoSegment %1").arg(i)));
}
