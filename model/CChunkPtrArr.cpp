#include "model/CChunkPtrArr.h"

#include "platform/CArchive.h"

namespace {
// The shortest stored chunk: the oldest layout with an empty hookup.
constexpr quint64 kMinStoredChunkSize = 2 + 4 * 4 + 2 + 8 + 5;
} // namespace

void CChunkPtrArr::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << WORD(10);
        ar.WriteCount(quint64(GetSize()));
        for (qsizetype i = 0; i < GetSize(); ++i)
            GetAt(i)->Serialize(ar);
        return;
    }
    WORD schema = 0;
    ar >> schema;
    if (schema != 10)
        ThrowVersionMismatch("CChunkPtrArr");
    const quint64 count = ar.ReadCount();
    ar.CheckAvailable(count, kMinStoredChunkSize);
    for (quint64 i = 0; i < count; ++i) {
        const CRefPtr<CChunk> chunk(new CChunk);
        chunk->Serialize(ar);
        Add(chunk.get());
    }
}
