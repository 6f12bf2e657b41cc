#include "storage/CVmDoc.h"

#include "core/log/CLogFile.h"
#include "core/messages/CCmdUI.h"
#include "core/messages/CommandIds.h"
#include "core/messages/UpdateHints.h"
#include "core/messages/UserPrompts.h"
#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "model/AppServices.h"
#include "platform/DurableQueue.h"
#include "storage/ChunkTime.h"
#include "storage/JournalFormat.h"
#include "storage/JournalWriter.h"
#include "storage/Recorder.h"
#include "storage/StorageStrings.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cstdarg>

namespace {

Recorder* AppRecorder()
{
    const AppServices* app = GetAppServices();
    return app ? app->GetRecorder() : nullptr;
}

} // namespace

CVmDoc::CVmDoc()
{
    m_StartTime = AppGetTime();
    m_nSynchro = GetProfileInt(QStringLiteral("Velmora"), QStringLiteral("Sinchro"), 0);
    RegisterCommands();
}

CVmDoc::~CVmDoc()
{
    if (IsFileStructureOpen())
        CloseFileStructure();
    // A document closed normally leaves no journal behind.
    if (m_pJournal)
        m_pJournal->Remove();
}

void CVmDoc::RegisterCommands()
{
    On(ID_EDIT_UNDO, [this] { OnEditUndo(); });
    On(ID_EDIT_REDO, [this] { OnEditRedo(); });
    On(ID_IMPORT_EVENTS, [this] { OnImportEvents(); });
    On(ID_EXPORT_EVENTS, [this] { OnExportEvents(); });
    On(ID_FILE_SAVE, [this] { DoFileSave(); });
    On(ID_FILE_SAVE_AS, [this] { DoSave(QString()); });
    On(ID_PATIENT_INFO, [this] { OnPatientInfo(); });
    On(ID_FILE_STRUCTURE, [this] { OnFileStructure(); });
    OnUpdate(ID_EDIT_UNDO, [this](CCmdUI& ui) { OnUpdateEditUndo(ui); });
    OnUpdate(ID_EDIT_REDO, [this](CCmdUI& ui) { OnUpdateEditRedo(ui); });
    OnUpdate(ID_FILE_SAVE, [this](CCmdUI& ui) { OnUpdateFileSave(ui); });
    OnUpdate(ID_FILE_SAVE_AS, [this](CCmdUI& ui) { OnUpdateFileSaveAs(ui); });
}

void CVmDoc::OnUpdateFileSave(CCmdUI& ui) const
{
    ui.Enable(!IsRecording() && !IsFileStructureVisible());
}

void CVmDoc::OnUpdateFileSaveAs(CCmdUI& ui) const
{
    ui.Enable(!IsRecording());
}

void CVmDoc::SetModifiedAndUpdate()
{
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, HINT_MODIFIED);
}

int CVmDoc::StartRecord()
{
    Recorder* recorder = AppRecorder();
    // A save waiting on the disk lets the recorder's messages through: a
    // start they set off must not add a chunk under it.
    if (!recorder || !recorder->IsRecording() || (m_nRecordCount == 0 && m_bSaving))
        return 0;
    if (m_nRecordCount == 0) {
        Recorder::Refusal refusal;
        CChunk* chunk = nullptr;
        {
            // The chunk's steps and the journal's that name it start
            // together: one sync of their folder covers the chunk and a
            // journal made now. Why a record did not start is told once the
            // queue goes on.
            const AppServices* app = GetAppServices();
            const DurableQueue::Hold hold(app ? app->GetDurableQueue().get() : nullptr);
            chunk = recorder->StartRecord(&refusal);
            // The undo point only for a record that starts, and with the
            // image from before the chunk joined.
            if (chunk)
                AutoSave(journal::kBeforeAction, LoadStr(IDS_UNDO_RECORD));
        }
        if (!chunk) {
            if (!refusal.text.isEmpty())
                AfxMessageBox(refusal.text, refusal.type);
            return 0;
        }
        if (m_Chunks.GetSize() == 0)
            m_StartTime = AppGetTime();
        m_nRecChunkIndex = m_Chunks.Add(chunk);
        m_nRecStartFrame = recorder->GetRecordChunkStartFrame(0);
        // Only what arrives from now on belongs to this record.
        const CEventPtrArr& events = recorder->GetEvents();
        m_SeenEvents.clear();
        for (qsizetype i = 0; i < events.GetSize(); ++i)
            m_SeenEvents.emplace(events[i], SeenEvent{events[i], nullptr});
        m_nEventIndex = events.GetSize();
        m_nSyncIndex = qsizetype(recorder->GetSyncMarks().size());
        // A recovery point that holds the recording chunk.
        AutoSave(journal::kRecoveryPoint, QString());
        UpdateAllViews(nullptr, HINT_RECORD_CHANGED);
        SetModifiedFlag(true);
        LogTimed("Start EEG Rec to %s\n", RecordLogName().toUtf8().constData());
    }
    ++m_nRecordCount;
    return 1;
}

void CVmDoc::StopRecord()
{
    if (m_nRecordCount <= 0)
        return;
    if (--m_nRecordCount > 0)
        return;
    if (Recorder* recorder = AppRecorder()) {
        // Frames written since the last tick belong to the record too.
        if (recorder->IsRecordOpen())
            TakeRecordedData(*recorder);
        recorder->StopRecord();
    }
    m_SeenEvents.clear();
    SetModifiedFlag(true);
    LogTimed("Stop EEG Rec to %s\n", RecordLogName().toUtf8().constData());
    AutoSave(journal::kAfterAction, LoadStr(IDS_REDO_RECORD));
}

QString CVmDoc::RecordLogName() const
{
    if (!GetPathName().isEmpty() || m_Chunks.GetSize() == 0)
        return GetPathName();
    return m_Chunks[m_Chunks.GetSize() - 1]->m_strFileName;
}

void CVmDoc::WriteSync()
{
    Recorder* recorder = AppRecorder();
    if (!recorder || m_nRecordCount <= 0 || !recorder->IsRecordOpen())
        return;
    const qsizetype chunks = m_Chunks.GetSize();
    TakeRecordedData(*recorder);
    // A chunk the recorder began after an overrun: a recovery point that
    // holds it (and the end of the one before).
    if (m_Chunks.GetSize() != chunks)
        AutoSave(journal::kRecoveryPoint, QString());
    UpdateAllViews(nullptr, HINT_NEW_DATA);
}

void CVmDoc::TakeRecordedData(Recorder& recorder)
{
    // A ring overrun ended a chunk and began another (already final and
    // growing, respectively).
    const qsizetype recordChunks = recorder.GetRecordChunkCount();
    while (m_Chunks.GetSize() - m_nRecChunkIndex < recordChunks)
        m_Chunks.Add(recorder.GetRecordChunk(m_Chunks.GetSize() - m_nRecChunkIndex));
    if (recordChunks == 0 || m_Chunks.GetSize() == 0)
        return;

    CChunk* chunk = m_Chunks[m_Chunks.GetSize() - 1];
    if (chunk->m_nBytesPerSample > 0) {
        const LONGLONG frames =
            (recorder.GetChunkFileSize() - chunk->m_nFileOffset) / chunk->m_nBytesPerSample;
        chunk->m_nLength = int(std::clamp<LONGLONG>(frames, 0, INT_MAX));
    }
    // The start time is that of the frame after the pre-trigger frames.
    chunk->m_timeEnd = ChunkEndTime(*chunk);

    // Each mark goes to the chunk it fell in, counted from its start.
    const std::vector<double>& marks = recorder.GetSyncMarks();
    for (; m_nSyncIndex < qsizetype(marks.size()); ++m_nSyncIndex) {
        const double mark = marks[size_t(m_nSyncIndex)];
        qsizetype k = recordChunks - 1;
        while (k > 0 && mark < double(recorder.GetRecordChunkStartFrame(k)))
            --k;
        m_Chunks[m_nRecChunkIndex + k]->m_syncValues.push_back(
            float(mark - double(recorder.GetRecordChunkStartFrame(k))));
    }

    const CEventPtrArr& events = recorder.GetEvents();
    for (qsizetype i = 0; i < events.GetSize(); ++i) {
        CVmEvent* event = events[i];
        const auto [seen, added] = m_SeenEvents.emplace(event, SeenEvent{event, nullptr});
        if (!added)
            continue;
        auto* copy = new CVmEvent;
        copy->Copy(*event);
        seen->second.copy = copy;
        m_Events.InsertSorted(copy);
    }
    m_nEventIndex = events.GetSize();
}

bool CVmDoc::RemoveRecordedEvent(const CVmEvent* recorded)
{
    const auto seen = m_SeenEvents.find(recorded);
    if (seen == m_SeenEvents.end())
        return false;
    const CRefPtr<CVmEvent> copy = seen->second.copy;
    m_SeenEvents.erase(seen);
    for (qsizetype i = 0; copy && i < m_Events.GetSize(); ++i) {
        if (m_Events[i] == copy.get()) {
            m_Events.RemoveAt(i);
            return true;
        }
    }
    return false;
}

int CVmDoc::Message(const QString& text, UINT type)
{
    if (m_bQuiet) {
        LogTimed("%s\n", text.toUtf8().constData());
        m_QuietMessages.append(text);
        return DefaultAnswer(type);
    }
    return AfxMessageBox(text, type);
}

QString CVmDoc::NowText()
{
    return AppGetTime().FormatForUser();
}

void CVmDoc::LogTimed(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const QString text = FormatStringV(format, args);
    va_end(args);
    MainLog().Printf("%s %s", NowText().toUtf8().constData(), text.toUtf8().constData());
}

bool CVmDoc::SamePath(const QString& a, const QString& b)
{
    return !a.isEmpty() && !b.isEmpty()
           && QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}
