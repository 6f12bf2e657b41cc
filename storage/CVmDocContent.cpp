/*
 * Turns a record's content into its binary image and back, and moves a whole content from one
 * object to another. SerializeContent picks the direction from the archive; the store writes a
 * single layout, schema 24, while the load branches on the schema word at the front to read older
 * layouts too. Fields carry no tags, so the order of reads must match the order of writes exactly.
 * A load first resets the object through TakeContent, which is also how a finished load reaches
 * the document.
 */
#include "storage/CVmDocContent.h"

#include "model/AppServices.h"
#include "platform/CArchive.h"

#include <cmath>

namespace {

// Schema word, name length byte, and the two counts of an empty montage.
constexpr quint64 kMinStoredMontageSize = 2 + 1 + 2 + 2;

// Flags word bits.
constexpr LONG kLabelsBit = 1;
constexpr LONG kCameraBit = 2; // the only camera bit of images before schema 24
constexpr LONG kNotchBit = 4;

// The record's length in 1/400 s: the frames after each chunk's left
// margin over its rate; a chunk without a rate counts nothing.
double RecordTicks(const CChunkPtrArr& chunks)
{
    double seconds = 0;
    for (qsizetype i = 0; i < chunks.GetSize(); ++i) {
        const CChunk* chunk = chunks[i];
        if (chunk->m_dSamplingRate > 0)
            seconds += double(chunk->GetSampleCount()) / chunk->m_dSamplingRate;
    }
    // Whole ticks, the unit of m_nStartPoint. 1000 frames at 250 per second last 4 s and give
    // 1600; 100 frames at 256 give 156.25, cut to 156.
    return std::trunc(seconds * 400);
}

} // namespace

void CVmDocContent::SerializeContent(CArchive& ar)
{
    if (ar.IsStoring())
        StoreImage(ar);
    else
        LoadImage(ar);
}

// A field added here needs a higher kSchema and a matching guarded read at the same place in
// LoadImage, or older images will be read out of step.
void CVmDocContent::StoreImage(CArchive& ar)
{
    m_nSchema = kSchema;
    // Filled once and then kept, so later saves by other program versions don't change it.
    if (m_strProgInfo.isEmpty())
        m_strProgInfo = AppGetVersionString();
    // Labels and notch both on give 1 + 4 = 5. The camera bit is not set, as the full mask follows
    // the flags as its own value.
    const LONG flags = (m_bLabels ? kLabelsBit : 0) | (m_b50HzReject ? kNotchBit : 0);
    ar << m_nSchema << m_StartTime << m_strProgInfo << LONG(m_nStartPoint) << LONG(m_nSpeed)
       << m_dYScale << m_dLoPass << m_dHiPass << LONG(m_nHidden) << LONG(m_nSynchro) << flags
       << LONG(m_nCameraMask) << LONG(m_nCurMontage) << LONG(m_Montages.GetSize());
    for (qsizetype i = 0; i < m_Montages.GetSize(); ++i)
        m_Montages[i]->Serialize(ar);
    ar << LONG(m_nHistoryIndex);
    m_Chunks.Serialize(ar);
    m_Events.Serialize(ar);
    m_Intervals.Serialize(ar);
    m_FileSummary.Serialize(ar);
    m_Videos.Serialize(ar);
    m_SaveHistory.Serialize(ar);
    for (qsizetype i = 0; i < m_Chunks.GetSize(); ++i)
        ar << m_Chunks[i]->m_strFileName;
    m_Selection.Serialize(ar);
}

void CVmDocContent::LoadImage(CArchive& ar)
{
    // What an older image lacks keeps its default.
    CVmDocContent defaults;
    TakeContent(defaults);
    WORD schema = 0;
    ar >> schema;
    // A newer image would be read with the wrong layout.
    if (schema > kSchema)
        ThrowVersionMismatch("CVmDoc");
    m_nSchema = schema;
    LONG startPoint = 0, speed = 0, hidden = 0, synchro = 0, flags = 0;
    ar >> m_StartTime >> m_strProgInfo >> startPoint >> speed >> m_dYScale >> m_dLoPass
        >> m_dHiPass >> hidden >> synchro >> flags;
    m_nStartPoint = startPoint;
    m_nSpeed = speed;
    m_nHidden = hidden;
    m_nSynchro = synchro;
    m_bLabels = (flags & kLabelsBit) ? 1 : 0;
    // Stands for images before schema 24; later ones overwrite it with the mask read below.
    m_nCameraMask = (flags & kCameraBit) ? 1 : 0;
    m_b50HzReject = (flags & kNotchBit) ? 1 : 0;
    if (schema >= 24) {
        LONG mask = 0;
        ar >> mask;
        m_nCameraMask = mask;
    }

    m_nCurMontage = 0;
    if (schema >= 19) {
        LONG current = 0, count = 0;
        ar >> current >> count;
        m_nCurMontage = current;
        // Must come before the conversion to unsigned, where -1 would turn into a huge count.
        if (count < 0)
            AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
        // Checks the count against the bytes left before anything is allocated: 1000 montages need
        // at least 7000 bytes.
        ar.CheckAvailable(quint64(count), kMinStoredMontageSize);
        for (LONG i = 0; i < count; ++i) {
            // The pointer owns the montage until it is fully read, so an exception in Serialize
            // does not leak it.
            auto montage = std::make_unique<CMontage>();
            montage->Serialize(ar);
            m_Montages.Add(montage.release());
        }
    }
    if (schema >= 22) {
        LONG index = 0;
        ar >> index;
        m_nHistoryIndex = index;
    }

    m_Chunks.Serialize(ar);
    m_Events.Serialize(ar);
    m_Intervals.Serialize(ar);
    m_FileSummary.Serialize(ar);
    // Can be checked only now that the chunks are known. In a record of 1600 ticks, 0 to 1600 are
    // kept and 1601 falls back to 0.
    if (m_nStartPoint < 0 || m_nStartPoint > RecordTicks(m_Chunks))
        m_nStartPoint = 0;

    m_Videos.Serialize(ar);
    for (qsizetype i = 0; i < m_Videos.GetSize(); ++i)
        m_Videos[i]->m_index = int(i);

    // Schema 18 holds exactly one montage, placed behind the videos and without a count. From 19
    // on they form the list near the front.
    if (schema == 18) {
        auto montage = std::make_unique<CMontage>();
        montage->Serialize(ar);
        m_Montages.Add(montage.release());
        m_nCurMontage = 0;
    }
    if (schema >= 20)
        m_SaveHistory.Serialize(ar);
    if (schema >= 21) {
        // No count is stored: there is one name for each chunk read above, in the same order.
        for (qsizetype i = 0; i < m_Chunks.GetSize(); ++i)
            ar >> m_Chunks[i]->m_strFileName;
    }
    if (schema >= 22)
        m_Selection.Serialize(ar);
}

void CVmDocContent::TakeContent(CVmDocContent& o)
{
    // Taking from itself would empty the lists before they were copied.
    if (&o == this)
        return;
    m_strProgInfo = o.m_strProgInfo;
    m_nSchema = o.m_nSchema;
    m_bPerChunkStreams = o.m_bPerChunkStreams;
    m_Chunks.RemoveAll();
    for (qsizetype i = 0; i < o.m_Chunks.GetSize(); ++i)
        m_Chunks.Add(o.m_Chunks[i]);
    o.m_Chunks.RemoveAll();
    m_OldSyncWords = std::move(o.m_OldSyncWords);
    o.m_OldSyncWords.clear();
    m_SaveHistory.Copy(o.m_SaveHistory);
    o.m_SaveHistory.RemoveAll();
    m_nHistoryIndex = o.m_nHistoryIndex;
    m_FileSummary = o.m_FileSummary;
    m_Intervals.Copy(o.m_Intervals);
    o.m_Intervals.RemoveAll();
    // In list order, so events of equal time keep their order.
    m_Events.RemoveAll();
    for (qsizetype i = 0; i < o.m_Events.GetSize(); ++i)
        m_Events.InsertSorted(o.m_Events[i]);
    o.m_Events.RemoveAll();
    m_StartTime = o.m_StartTime;
    m_Videos.Copy(o.m_Videos);
    o.m_Videos.RemoveAll();
    m_nStartPoint = o.m_nStartPoint;
    CopyDisplaySettings(o);
    m_nCameraMask = o.m_nCameraMask;
    m_b50HzReject = o.m_b50HzReject;
    m_Montages.RemoveAll();
    // Detaching from the front hands over each montage without copying it and keeps their order,
    // which m_nCurMontage relies on.
    while (!o.m_Montages.IsEmpty())
        m_Montages.Add(o.m_Montages.Detach(0));
    m_nCurMontage = o.m_nCurMontage;
    m_Selection.Copy(o.m_Selection);
    o.m_Selection.RemoveAll();
}

void CVmDocContent::CopyDisplaySettings(const CVmDocContent& o)
{
    // The camera mask and the notch are not part of this set; TakeContent copies them itself.
    m_nSpeed = o.m_nSpeed;
    m_dYScale = o.m_dYScale;
    m_dLoPass = o.m_dLoPass;
    m_dHiPass = o.m_dHiPass;
    m_nHidden = o.m_nHidden;
    m_nSynchro = o.m_nSynchro;
    m_bLabels = o.m_bLabels;
}

bool CVmDocContent::IsEmpty() const
{
    // Chunks of length zero don't count, so a list made up of them is as empty as no list.
    for (qsizetype i = 0; i < m_Chunks.GetSize(); ++i) {
        if (m_Chunks[i]->m_nLength != 0)
            return false;
    }
    return true;
}

void CVmDocContent::GetEventStates(const COleDateTime& time, CEventStateList& out) const
{
    out.RemoveAll();
    for (qsizetype i = 0; i < m_Events.GetSize(); ++i) {
        const CVmEvent* event = m_Events[i];
        // Written so that an event at exactly the given time is included. For events at 10:00,
        // 10:05 and 10:10, a time of 10:05 applies the first two.
        if (!(time < event->m_time))
            out.SetState(*event);
    }
}
