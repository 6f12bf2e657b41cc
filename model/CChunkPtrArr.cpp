#include "model/CChunkPtrArr.h"

#include "model/RecordListArchive.h"

namespace {
// The shortest stored chunk: the oldest layout with an empty hookup.
constexpr quint64 kMinStoredChunkSize = 2 + 4 * 4 + 2 + 8 + 5;
} // namespace

void CChunkPtrArr::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        StoreRecordList(ar, *this);
    else
        LoadRecordList<CChunk>(ar, "CChunkPtrArr", kMinStoredChunkSize,
                               [this](CChunk* chunk) { Add(chunk); });
}
