#include "storage/legacy/LegacyRepair.h"

#include "core/messages/UserPrompts.h"
#include "core/strings/ResFormat.h"
#include "platform/compound/CCompoundStorage.h"
#include "platform/compound/CCompoundStream.h"
#include "storage/legacy/CLegacyContent.h"
#include "storage/legacy/CLegacyFileReader.h"
#include "storage/legacy/CLegacyReadContext.h"
#include "storage/legacy/LegacyStrings.h"

#include <climits>

namespace {

// The first chunk of the record at \a path, or null when it cannot be read.
CRefPtr<CChunk> ReadTemplateChunk(const QString& path)
{
    CLegacyReadOptions quiet;
    quiet.m_bQuiet = true;
    CLegacyContent other;
    try {
        if (!CLegacyFileReader(quiet).Load(path, other) || other.m_chunks.GetSize() == 0)
            return {};
    } catch (const CException&) {
        return {};
    }
    CRefPtr<CChunk> chunk(new CChunk);
    chunk->Copy(*other.m_chunks[0]);
    return chunk;
}

} // namespace

bool RepairLegacyRecord(CLegacyContent& content, CLegacyReadContext& context)
{
    if (context.GetOptions().m_bQuiet || content.GetTotalFrames() != 0 || !content.m_storage)
        return true;
    auto data = content.m_storage->OpenStream(QStringLiteral("Data"));
    if (!data || data->GetLength() == 0)
        return true;
    if (AfxMessageBox(IDS_LEGACY_FILE_DAMAGED, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return true;

    FileDialogRequest request;
    request.filter = LoadStr(IDS_LEGACY_FILE_FILTER);
    const QString path = UserPrompts().OpenFileName(nullptr, request);
    if (path.isEmpty()) // no record picked: the file opens as it is
        return true;
    const CRefPtr<CChunk> chunk = ReadTemplateChunk(path);
    if (!chunk) {
        context.Tell(FormatResString(IDS_LEGACY_CANT_OPEN, path));
        return false;
    }
    const ULONGLONG bytes = data->GetLength();
    const int frameBytes = chunk->m_nBytesPerSample;
    if (frameBytes <= 0 || bytes % ULONGLONG(frameBytes) != 0
        || bytes / ULONGLONG(frameBytes) > ULONGLONG(INT_MAX)) {
        context.Tell(LoadStr(IDS_LEGACY_SIZE_MISMATCH));
        return false;
    }
    chunk->m_nLength = int(bytes / ULONGLONG(frameBytes));
    chunk->m_nLeftMargin = 0;
    chunk->m_nFileOffset = 0;
    chunk->m_strFileName.clear();
    // Times and sync marks of the other record say nothing about these
    // samples: the chunk starts with the record and lasts as its frames do.
    if (content.m_recordStart.m_dt != 0.0)
        chunk->m_timeStart = content.m_recordStart;
    if (chunk->m_dSamplingRate > 0)
        chunk->m_timeEnd =
            chunk->m_timeStart + COleDateTimeSpan(chunk->m_nLength / chunk->m_dSamplingRate / 86400.0);
    chunk->m_syncValues.assign(1, 0.0f);
    chunk->AttachDataFile(std::move(data));
    content.m_chunks.Add(chunk.get());
    context.Tell(LoadStr(IDS_LEGACY_REPAIR_FINISHED), MB_ICONINFORMATION);
    return true;
}
