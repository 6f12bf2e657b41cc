/*
 * Resets a legacy reader's result for reuse and adds up the frames of its chunks.
 */
#include "storage/legacy/CLegacyContent.h"

#include "platform/compound/CCompoundStorage.h"

void CLegacyContent::Clear()
{
    m_shape = Shape::SingleStream;
    m_nContentsSchema = 0;
    m_nLegacySchema = 0;
    m_recordStart = COleDateTime();
    m_strProgInfo.clear();
    m_chunks.RemoveAll();
    m_events.RemoveAll();
    m_intervals.RemoveAll();
    m_summary = CFileSummary();
    m_view.reset();
    m_segments.RemoveAll();
    m_nLostSegments = 0;
    m_bEmbeddedItemDropped = false;
    // Released after m_chunks, whose streams read from this storage; the storage itself lives on
    // while another shared owner holds it.
    m_storage.reset();
    m_warnings.clear();
}

LONGLONG CLegacyContent::GetTotalFrames() const
{
    LONGLONG frames = 0;
    for (qsizetype i = 0; i < m_chunks.GetSize(); ++i)
        frames += m_chunks[i]->GetSampleCount();
    return frames;
}
