// The document's side of older record files: what the legacy reader makes
// of one becomes the document's record, all at once, or nothing changes.

#include "storage/CVmDoc.h"

#include "core/messages/UserPrompts.h"
#include "core/strings/StringTable.h"
#include "platform/CArchive.h"
#include "platform/compound/CCompoundStorage.h"
#include "storage/SelectionCut.h"
#include "storage/StorageStrings.h"
#include "storage/legacy/CLegacyFileReader.h"
#include "storage/legacy/CLegacyReadContext.h"

#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace {

// The settings of the view that an older record may not hold carry over
// from the document; where it opens does not.
void KeepViewSettings(const CVmDocContent& from, CVmDocContent& to)
{
    to.m_StartTime = from.m_StartTime;
    to.CopyDisplaySettings(from);
    to.m_nCameraMask = from.m_nCameraMask;
    to.m_b50HzReject = from.m_b50HzReject;
}

// Moves what \a record holds into \a content; the records are shared, not
// copied, so the chunks keep the streams they read their samples from.
void TakeRecord(CLegacyContent& record, CVmDocContent& content)
{
    const bool perChunk = record.m_shape == CLegacyContent::Shape::PerChunk;
    content.m_nSchema = perChunk ? 0 : record.m_nContentsSchema;
    content.m_bPerChunkStreams = perChunk ? 1 : 0;
    content.m_strProgInfo = record.m_strProgInfo;
    if (record.m_recordStart.m_dt != 0.0)
        content.m_StartTime = record.m_recordStart;
    for (qsizetype i = 0; i < record.m_chunks.GetSize(); ++i)
        content.m_Chunks.Add(record.m_chunks[i]);
    // In list order, so events of equal time keep their order.
    for (qsizetype i = 0; i < record.m_events.GetSize(); ++i)
        content.m_Events.InsertSorted(record.m_events[i]);
    content.m_Intervals.Copy(record.m_intervals);
    content.m_FileSummary = record.m_summary;
    if (const auto& view = record.m_view) {
        content.m_nStartPoint = view->m_nStartPoint;
        content.m_nSpeed = view->m_nSpeed;
        content.m_dYScale = view->m_dYScale;
        content.m_dLoPass = view->m_dLoPass;
        content.m_dHiPass = view->m_dHiPass;
        content.m_nHidden = view->m_bHidden;
        content.m_nSynchro = view->m_bSynchro;
        content.m_bLabels = view->m_bLabels;
    }
    content.m_Videos.Copy(record.m_segments);
    // No older layout stores a montage list: the montage of the first
    // chunk's hookup is the record's.
    if (record.m_chunks.GetSize() > 0) {
        auto montage = std::make_unique<CMontage>();
        montage->Copy(record.m_chunks[0]->m_hookup.m_montage);
        montage->m_bLibrary = 0;
        content.m_Montages.Add(montage.release());
        content.m_nCurMontage = 0;
    }
    record.Clear();
}

} // namespace

bool CVmDoc::LoadLegacyFile(const QString& path)
{
    if (!CCompoundStorage::IsCompoundFile(path))
        return false;
    if (IsRecording()) {
        // The record's chunks are the recorder's; nothing may replace them.
        LogTimed("Not read into a recording document: %s\n", path.toUtf8().constData());
        return false;
    }
    CLegacyReadOptions options;
    options.m_bQuiet = m_bQuiet != 0;
    CLegacyContent record;
    QString failure;
    bool badFormat = false;
    try {
        if (!CLegacyFileReader(options).Load(path, record))
            return false;
    } catch (const CUserException&) {
        return false; // a repair failed and said why
    } catch (const CArchiveException& e) {
        failure = e.GetErrorMessage();
        badFormat = true;
    } catch (const CException& e) {
        failure = e.GetErrorMessage();
    } catch (const std::bad_alloc&) {
        failure = QStringLiteral("out of memory");
    }
    if (!failure.isNull()) {
        LogTimed("Can't read %s: %s\n", path.toUtf8().constData(), failure.toUtf8().constData());
        Message(badFormat ? LoadStr(IDS_UNEXPECTED_FORMAT)
                          : LoadStr(IDS_FAILED_TO_OPEN_DOC) + u' ' + path,
                MB_OK);
        return false;
    }

    auto content = std::make_unique<CVmDocContent>();
    KeepViewSettings(*this, *content);
    std::shared_ptr<CCompoundStorage> storage = record.m_storage;
    TakeRecord(record, *content);
    CommitLegacyContent(*content, std::move(storage));
    SetPathName(path, false);
    return true;
}

void CVmDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        return;
    CLegacyReadOptions options;
    options.m_bQuiet = m_bQuiet != 0;
    CLegacyContent record;
    CLegacyReadContext context(ar.m_strFileName, options, record.m_warnings);
    std::vector<LONGLONG> syncWords;
    CLegacyFileReader::ReadLegacyContents(ar, context, record, syncWords);
    CLegacyFileReader::FinishTimes(record, syncWords, context);
    auto content = std::make_unique<CVmDocContent>();
    KeepViewSettings(*this, *content);
    TakeRecord(record, *content);
    CommitLegacyContent(*content, nullptr);
}

void CVmDoc::CommitLegacyContent(CVmDocContent& content, std::shared_ptr<CCompoundStorage> storage)
{
    std::lock_guard lock(m_ContainerLock);
    TakeContent(content);
    // A container that was open holds another record: a save must not
    // append this one to it.
    m_ContainerFile.reset();
    m_bContainerReadOnly = false;
    m_pLegacyStorage = std::move(storage);
    m_LegacyChunks.clear();
    for (qsizetype i = 0; i < m_Chunks.GetSize(); ++i) {
        if (m_Chunks[i]->GetDataFile())
            m_LegacyChunks.emplace_back(CopyChunk(*m_Chunks[i]));
    }
    m_bWriteConfirmed = 0;
    SetModifiedFlag(false);
}

void CVmDoc::AttachLegacyStreams(CVmDocContent& content) const
{
    for (qsizetype i = 0; i < content.m_Chunks.GetSize(); ++i) {
        CChunk& chunk = *content.m_Chunks[i];
        if (!chunk.m_strFileName.isEmpty() || chunk.GetDataFile() || chunk.m_dSamplingRate <= 0)
            continue;
        // A cut keeps a chunk's offset, frame size and the time of its
        // first frame; only its margin, length and start move.
        const double firstFrame = double(chunk.m_timeStart.m_dt)
                                  - chunk.m_nLeftMargin / chunk.m_dSamplingRate / 86400.0;
        for (const CRefPtr<CChunk>& source : m_LegacyChunks) {
            const double sourceFirst = double(source->m_timeStart.m_dt)
                                       - source->m_nLeftMargin / source->m_dSamplingRate / 86400.0;
            if (source->m_nFileOffset == chunk.m_nFileOffset
                && source->m_nBytesPerSample == chunk.m_nBytesPerSample
                && source->m_dSamplingRate == chunk.m_dSamplingRate
                && std::abs(sourceFirst - firstFrame) * 86400.0 * chunk.m_dSamplingRate < 1.0) {
                ShareDataStream(*source, chunk);
                break;
            }
        }
    }
}
