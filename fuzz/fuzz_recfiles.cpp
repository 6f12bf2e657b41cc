// The files a recording leaves behind, damaged anyhow: a chunk file's
// header and a sync file's records are read without a crash, a read past
// the file or an allocation the file cannot back.

#include "fuzz/FuzzScratch.h"
#include "model/CChunk.h"
#include "model/CEventPtrArr.h"
#include "model/CVideoSegmentArray.h"
#include "storage/CSyncFile.h"
#include "storage/Recorder.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QString chunkPath = ScratchFolder() + QStringLiteral("/f.chunk");
    if (data[0] % 2 == 0) {
        WriteScratch(chunkPath, data + 1, size - 1);
        const CRefPtr<CChunk> chunk(Recorder::ReadChunkHeader(chunkPath));
        if (chunk && (chunk->m_nLength < chunk->m_nLeftMargin || chunk->m_nBytesPerSample <= 0))
            __builtin_trap();
        return 0;
    }
    WriteScratch(CSyncFile::PathForChunk(chunkPath), data + 1, size - 1);
    std::vector<float> marks;
    CEventPtrArr events;
    CVideoSegmentArray videos;
    ReadSyncFile(chunkPath, marks, events, videos);
    return 0;
}
