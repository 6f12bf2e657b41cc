#pragma once
// A record's chunks in recording order; the list holds one reference on
// each.

#include "core/CRefObArray.h"
#include "model/CChunk.h"

class CChunkPtrArr
{
public:
    CChunkPtrArr() = default;
    CChunkPtrArr(const CChunkPtrArr&) = delete;
    CChunkPtrArr& operator=(const CChunkPtrArr&) = delete;
    virtual ~CChunkPtrArr() = default;

    qsizetype GetSize() const { return m_chunks.GetSize(); }
    /// The chunk at \a i; no reference is taken.
    CChunk* GetAt(qsizetype i) const { return static_cast<CChunk*>(m_chunks.GetAt(i)); }
    CChunk* operator[](qsizetype i) const { return GetAt(i); }
    /// Appends \a chunk and takes a reference; returns its index.
    qsizetype Add(CChunk* chunk) { return m_chunks.Add(chunk); }
    void RemoveAll() { m_chunks.RemoveAll(); }
    /// Removes the chunk at \a i and releases its reference.
    void RemoveAt(qsizetype i) { m_chunks.RemoveAt(i); }
    /// The chunks of \a other, shared: one reference taken on each.
    void Copy(const CChunkPtrArr& other) { m_chunks.Copy(other.m_chunks); }

    /// Schema 10, a count, then each chunk. Loading appends; a chunk that
    /// fails to load is not added.
    virtual void Serialize(CArchive& ar);

private:
    CRefObArray m_chunks;
};
