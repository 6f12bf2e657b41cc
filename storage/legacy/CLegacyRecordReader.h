#pragma once
// The records of the older files that the present record classes no longer
// read: events, chunks with their patient state, hookups, electrodes (both
// forms), montages, traces, pseudo-electrodes, the patient data of
// "file_info", the view settings and the old video list. Which layout a
// record has depends on the file's schema level, kept in the read's context.
//
// Every count is checked against the bytes left before anything is made
// from it; damaged input raises CArchiveException.

#include "core/CRefObject.h"
#include "model/CChunk.h"
#include "model/CVmEvent.h"
#include "storage/legacy/CLegacyContent.h"

#include <QStringList>

#include <memory>
#include <vector>

class CArchive;
class CFileSummary;
class CHookup;
class CLegacyReadContext;
class CMontage;
class CNamedItemList;
class CPatientState;
class CVmTrace;
class PseudoEl;

/// An event with its position in ticks of the old time base.
struct CLegacyEvent {
    CRefPtr<CVmEvent> m_event;
    LONGLONG m_nTicks = 0;
};

class CLegacyRecordReader
{
public:
    /// The high-pass settings a chunk's patient state indexes, Hz.
    static constexpr double kHighPassTable[] = {0.15, 0.5, 1.5, 3.0};
    /// The gain of the short electrode form, µV per unit.
    static constexpr double kShortFormGain = 0.030517578125;

    CLegacyRecordReader(CArchive& ar, CLegacyReadContext& context);

    /// A word count, then that many events; the dropped ones (negative
    /// positions) are left out. Stored order.
    std::vector<CLegacyEvent> ReadEvents();
    /// One event; false when it is to be dropped.
    bool ReadEvent(CLegacyEvent& out);
    /// The named pair lists, which nothing uses any more.
    void SkipNamedPairLists();
    /// A word count, then that many chunks, appended to \a chunks.
    void ReadChunks(CChunkPtrArr& chunks);
    /// One chunk: frame count, creation stamp, patient state, hookup and its
    /// montage, rate code. The chunk's length and times are left to the
    /// time base of the whole file.
    void ReadChunk(CChunk& chunk);
    void ReadPatientState(CPatientState& state);
    void ReadHookup(CHookup& hookup);
    /// The oldest hookup form: a name, then a word count of electrodes.
    void ReadNamedItemList(CNamedItemList& list);
    std::unique_ptr<CElectrode> ReadElectrode();
    void ReadMontage(CMontage& montage);
    std::unique_ptr<CVmTrace> ReadTrace();
    std::unique_ptr<PseudoEl> ReadPseudoEl();
    CLegacyViewParams ReadViewParams();
    /// The old video list: the file name of each record.
    QStringList ReadOldVideoList();
    /// The video segment list of the newer files into \a segments: a count,
    /// then each segment through the object protocol, every one given its
    /// index. A slot stored empty gets a new segment; returns how many did.
    qsizetype ReadVideoSegments(CVideoSegmentArray& segments);

    /// The patient data of the "file_info" stream; the older format's
    /// unknown birthday (1 January 1995) comes back as not set.
    static void ReadFileInfo(CArchive& ar, CFileSummary& summary);

private:
    // A word count, or 0xFFFF and a word count.
    WORD ReadEscapedCount();
    void Skip(quint64 bytes);

    CArchive& m_ar;
    CLegacyReadContext& m_context;
};
