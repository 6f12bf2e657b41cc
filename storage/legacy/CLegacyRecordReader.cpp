/*
 * Decodes the records of the old archives, one after another, into the program's own model
 * objects. The per-chunk path runs events, pair lists, chunks and view settings through one
 * archive; the records carry no length of their own, so each must be consumed exactly for the next
 * to start at the right byte. Layouts differ by the context's schema level and by marker words
 * inside the records. Counts are checked against the bytes left before their loops start.
 */
#include "storage/legacy/CLegacyRecordReader.h"

#include "model/CFileSummary.h"
#include "model/CHookup.h"
#include "model/CNamedItemList.h"
#include "model/LegacyTicks.h"
#include "platform/CArchive.h"
#include "storage/legacy/CLegacyReadContext.h"

#include <climits>
#include <cmath>
#include <iterator>
#include <unordered_set>

namespace {

// Least bytes of each record, for checking counts against what is left.
constexpr quint64 kMinEventSize = 4 + 1 + 1 + 1;
constexpr quint64 kMinElectrodeSize = 2 + 2 + 2 + 1;
constexpr quint64 kMinTraceSize = 2 + 1 + 1 + 1 + 4;
constexpr quint64 kMinPseudoElSize = 1 + 2;
constexpr quint64 kMinMemberSize = 1;
// Sums the parts at their emptiest: frames, stamp, state bytes, hookup name and count, then the
// montage name and its two counts. The rate word is left out because files below level 3 lack it.
constexpr quint64 kMinChunkSize = 4 + 4 + 6 + (1 + 2) + (1 + 2 + 2);
constexpr quint64 kMinPairListSize = 1 + 2;
constexpr quint64 kPairSize = 8;
constexpr quint64 kMinVideoRecordSize = 4 + 4 + 4 + 1 + 4;
constexpr quint64 kMinObjectTagSize = 2;

// Groups whose stored value is an on/off flag.
bool IsFlagGroup(int group)
{
    return group == CVmEvent::kHyperventilation || group == CVmEvent::kPhotic
           || group == CVmEvent::kSound;
}

// A stored filter or sensitivity: 0 (and anything that is no positive
// number) means the view's setting.
double SettingOrDefault(double value)
{
    return std::isfinite(value) && value > 0 ? value : -1.0;
}

// An on/off byte of the patient state: 1 on, -1 off.
signed char StateFlag(signed char b)
{
    return b != 0 ? 1 : -1;
}

} // namespace

CLegacyRecordReader::CLegacyRecordReader(CArchive& ar, CLegacyReadContext& context)
    : m_ar(ar), m_context(context)
{
}

WORD CLegacyRecordReader::ReadEscapedCount()
{
    // A first word of 0xFFFF announces that the count follows, so 0xFFFF then 12 gives 12, as a
    // lone 12 does.
    WORD w = 0;
    m_ar >> w;
    if (w == 0xFFFF)
        m_ar >> w;
    return w;
}

void CLegacyRecordReader::Skip(quint64 bytes)
{
    // Checking the whole size first makes a damaged length fail before the loop; 600 bytes are
    // then read as 256, 256 and 88.
    m_ar.CheckAvailable(bytes);
    char buffer[256];
    while (bytes > 0) {
        const qint64 n = qint64(std::min<quint64>(bytes, sizeof buffer));
        m_ar.ReadExact(buffer, n);
        bytes -= quint64(n);
    }
}

std::vector<CLegacyEvent> CLegacyRecordReader::ReadEvents()
{
    WORD count = 0;
    m_ar >> count;
    m_ar.CheckAvailable(count, kMinEventSize);
    std::vector<CLegacyEvent> events;
    events.reserve(count);
    for (WORD i = 0; i < count; ++i) {
        CLegacyEvent event;
        // A refused event has still been read to its end, so the next one starts at the right
        // byte.
        if (ReadEvent(event))
            events.push_back(std::move(event));
    }
    return events;
}

bool CLegacyRecordReader::ReadEvent(CLegacyEvent& out)
{
    LONG position = 0;
    QString label;
    BYTE group = 0, value = 0;
    m_ar >> position >> label >> group >> value;
    // This one combination carries an extra word that must be consumed, or the records after it
    // would be read from the wrong place.
    if (group == 4 && value == 2) {
        DWORD dropped = 0;
        m_ar >> dropped;
    }
    // The oldest files counted in 1/100 s.
    const LONGLONG ticks = m_context.m_nSchema < 3 ? LONGLONG(position) * 4 : position;
    // Ticks are 1/400 s, so an old position of 250 has become 1000 here. A negative one is refused
    // only now, after the whole record is read.
    if (ticks < 0)
        return false;

    CRefPtr<CVmEvent> event(new CVmEvent);
    event->m_time = COleDateTime(LegacyTicksToDays(ticks));
    event->m_strLabel = label;
    event->m_nStateGroup = static_cast<signed char>(group);
    event->m_nStateValue = static_cast<signed char>(value);
    if (IsFlagGroup(event->m_nStateGroup)) {
        // Flags become 1 or -1, as in ReadPatientState. ApplyOldTimeBase compares the two, and a 0
        // here against a -1 there would look like a change.
        event->m_nStateValue = value != 0 ? 1 : -1;
        if (event->m_nStateValue == 1 && event->m_nStateGroup != CVmEvent::kHyperventilation)
            event->m_strComment = label;
    }
    out.m_event = std::move(event);
    out.m_nTicks = ticks;
    return true;
}

void CLegacyRecordReader::SkipNamedPairLists()
{
    WORD lists = 0;
    m_ar >> lists;
    m_ar.CheckAvailable(lists, kMinPairListSize);
    for (WORD i = 0; i < lists; ++i) {
        QString name;
        WORD pairs = 0;
        m_ar >> name >> pairs;
        Skip(quint64(pairs) * kPairSize);
    }
}

void CLegacyRecordReader::ReadChunks(CChunkPtrArr& chunks)
{
    WORD count = 0;
    m_ar >> count;
    m_ar.CheckAvailable(count, kMinChunkSize);
    for (WORD i = 0; i < count; ++i) {
        const CRefPtr<CChunk> chunk(new CChunk);
        ReadChunk(*chunk);
        chunks.Add(chunk.get());
    }
}

void CLegacyRecordReader::ReadChunk(CChunk& chunk)
{
    DWORD frames = 0;
    LONG created = 0;
    m_ar >> frames >> created;
    if (frames > DWORD(INT_MAX))
        AfxThrowArchiveException(CArchiveException::badIndex, m_ar.m_strFileName);
    ReadPatientState(chunk.m_patientState);

    CHookup& hookup = chunk.m_hookup;
    if (m_context.m_nSchema != 0) {
        ReadHookup(hookup);
    } else {
        CNamedItemList list;
        ReadNamedItemList(list);
        hookup.RemoveAllElectrodes();
        hookup.m_strName = list.m_strName;
        // Level 0 stores no connector numbers, so the place in the list supplies them. Empty slots
        // are skipped but still counted: the item at index 2 gets connector 3 even if index 1 is
        // empty.
        for (qsizetype i = 0; i < list.GetSize(); ++i) {
            if (!list.GetAt(i))
                continue;
            auto* electrode = new CElectrode;
            electrode->Copy(*list.GetAt(i));
            electrode->m_strConnector = QString::number(i + 1);
            hookup.Add(electrode);
        }
    }
    ReadMontage(hookup.m_montage);
    hookup.PackElectrodes();

    WORD rateCode = 0;
    if (m_context.m_nSchema >= 3)
        m_ar >> rateCode;
    // Below level 3 the code stays 0 and goes through the same check. An unknown code ends the
    // read, because frames and ticks are converted by it.
    if (!IsLegacyRateCode(rateCode))
        ThrowVersionMismatch("CChunk");

    chunk.m_nLegacySampleCount = int(frames);
    chunk.m_nLegacyStartStamp = created;
    chunk.m_nLegacyRateCode = rateCode;
    const int highPass = chunk.m_patientState.GetHighPassIndex();
    // An index outside the table costs only the filter setting: a warning is kept and the read
    // goes on.
    if (highPass >= 0 && highPass < int(std::size(kHighPassTable))) {
        chunk.m_dHighPass = kHighPassTable[highPass];
    } else {
        chunk.m_dHighPass = 0;
        m_context.Warn(QStringLiteral("A chunk names high-pass setting %1, which has no entry; "
                                      "its high-pass is left unknown")
                           .arg(highPass));
    }
}

void CLegacyRecordReader::ReadPatientState(CPatientState& state)
{
    BYTE b[CPatientState::kByteCount] = {};
    m_ar.ReadExact(b, sizeof b);
    // The top bit of the first byte says that two strings and a number follow. It is cleared
    // before the bytes become signed, so 0x83 is stored as 3 and not as -125.
    if (b[0] & 0x80) {
        b[0] &= 0x7F;
        LONG value = 0;
        m_ar >> state.m_strSound >> state.m_strPhotic >> value;
        state.m_nValue = value;
    }
    for (int i = 0; i < CPatientState::kByteCount; ++i)
        state.m_bytes[i] = static_cast<signed char>(b[i]);
    for (int i : {int(CPatientState::kHyperventilation), int(CPatientState::kPhotic),
                  int(CPatientState::kAudio)})
        state.m_bytes[i] = StateFlag(state.m_bytes[i]);
}

void CLegacyRecordReader::ReadHookup(CHookup& hookup)
{
    hookup.RemoveAllElectrodes();
    m_ar >> hookup.m_strName;
    // This count may be escaped, while ReadNamedItemList takes its count as a plain word.
    const WORD count = ReadEscapedCount();
    m_ar.CheckAvailable(count, kMinElectrodeSize);
    for (WORD i = 0; i < count; ++i)
        hookup.Add(ReadElectrode().release());
}

void CLegacyRecordReader::ReadNamedItemList(CNamedItemList& list)
{
    list.Clear();
    WORD count = 0;
    m_ar >> list.m_strName >> count;
    m_ar.CheckAvailable(count, kMinElectrodeSize);
    for (WORD i = 0; i < count; ++i)
        list.Add(ReadElectrode().release());
}

std::unique_ptr<CElectrode> CLegacyRecordReader::ReadElectrode()
{
    auto electrode = std::make_unique<CElectrode>();
    WORD form = 0;
    m_ar >> form;
    short connector = -1;
    // 0xFFFE marks the long form, which stores gain and offset. In the short form the first word
    // is not used further, and the gain is a constant.
    if (form == 0xFFFE) {
        DWORD dropped = 0;
        m_ar >> electrode->m_strName >> electrode->m_nType >> connector >> dropped >> dropped
            >> electrode->m_dGain >> electrode->m_dOffset >> dropped >> dropped >> dropped
            >> dropped;
    } else {
        WORD dropped = 0, type = 0;
        m_ar >> dropped >> type >> electrode->m_strName;
        // The lowest bit is not part of the type, so a stored 7 gives type 3.
        electrode->m_nType = short((type >> 1) & 0x7FFF);
        // The oldest files number connectors by the place in the list.
        if (m_context.m_nSchema > 0)
            m_ar >> connector;
        electrode->m_dGain = kShortFormGain;
        electrode->m_dOffset = 0;
    }
    // Connectors are stored from 0 and named from 1, so 0 becomes "1"; -1 means none and leaves
    // the name unset.
    if (connector != -1)
        electrode->m_strConnector = QString::number(connector + 1);
    return electrode;
}

void CLegacyRecordReader::ReadMontage(CMontage& montage)
{
    montage.RemoveAll();
    WORD traces = 0;
    m_ar >> montage.m_strName >> traces;
    m_ar.CheckAvailable(traces, kMinTraceSize);
    for (WORD i = 0; i < traces; ++i)
        montage.AddTrace(ReadTrace().release());
    WORD pseudos = 0;
    m_ar >> pseudos;
    m_ar.CheckAvailable(pseudos, kMinPseudoElSize);
    for (WORD i = 0; i < pseudos; ++i)
        montage.AddPseudoEl(ReadPseudoEl().release());
}

std::unique_ptr<CVmTrace> CLegacyRecordReader::ReadTrace()
{
    auto trace = std::make_unique<CVmTrace>();
    WORD form = 0;
    m_ar >> form;
    short sensitivity = 0;
    // 0xFFFF marks a trace with its own filters. Otherwise the word just read is itself the
    // sensitivity, so 70 means 70, and the filters keep the new trace's values.
    if (form == 0xFFFF)
        m_ar >> trace->m_dHighPass >> trace->m_dLowPass >> sensitivity;
    else
        sensitivity = short(form);
    DWORD colour = 0;
    m_ar >> trace->m_strFirst >> trace->m_strSecond >> trace->m_strName >> colour;
    // The low three bits pick one of eight colours, so 10 gives 2.
    trace->m_nColor = int(colour & 7);
    trace->m_nActive = 1;
    trace->m_dHighPass = SettingOrDefault(trace->m_dHighPass);
    trace->m_dLowPass = SettingOrDefault(trace->m_dLowPass);
    trace->m_dSensitivity = SettingOrDefault(sensitivity);
    return trace;
}

std::unique_ptr<PseudoEl> CLegacyRecordReader::ReadPseudoEl()
{
    auto pseudo = std::make_unique<PseudoEl>();
    WORD form = 0;
    m_ar >> pseudo->m_strName >> form;
    // Members are bare names after the 0xFFFF mark or from level 3 on; otherwise they are whole
    // electrodes, of which only the name is kept. Without the mark, form is itself the count.
    const bool named = form == 0xFFFF || m_context.m_nSchema > 2;
    WORD count = form;
    if (form == 0xFFFF)
        m_ar >> count;
    m_ar.CheckAvailable(count, named ? kMinMemberSize : kMinElectrodeSize);
    for (WORD i = 0; i < count; ++i) {
        if (named) {
            QString name;
            m_ar >> name;
            pseudo->m_electrodes.append(name);
        } else {
            pseudo->m_electrodes.append(ReadElectrode()->m_strName);
        }
    }
    return pseudo;
}

CLegacyViewParams CLegacyRecordReader::ReadViewParams()
{
    CLegacyViewParams view;
    LONG yScale = 0;
    m_ar >> view.m_nStartPoint >> view.m_nSpeed >> yScale >> view.m_dLoPass >> view.m_dHiPass
        >> view.m_bHidden >> view.m_bSynchro >> view.m_bLabels;
    // The scale is stored in tenths, so 15 gives 1.5.
    view.m_dYScale = yScale * 0.1;
    return view;
}

QStringList CLegacyRecordReader::ReadOldVideoList()
{
    DWORD dropped = 0, count = 0;
    m_ar >> dropped >> count;
    m_ar.CheckAvailable(count, kMinVideoRecordSize);
    QStringList files;
    for (DWORD i = 0; i < count; ++i) {
        QString name;
        // The numbers around the name are dropped but have to be read to reach the next record.
        m_ar >> dropped >> dropped >> dropped >> name >> dropped;
        files.append(name);
    }
    return files;
}

qsizetype CLegacyRecordReader::ReadVideoSegments(CVideoSegmentArray& segments)
{
    segments.RemoveAll();
    const quint64 count = m_ar.ReadCount();
    m_ar.CheckAvailable(count, kMinObjectTagSize);
    qsizetype lost = 0;
    std::unordered_set<const CVideoSegment*> seen;
    for (quint64 i = 0; i < count; ++i) {
        CRefPtr<CVideoSegment> segment(
            static_cast<CVideoSegment*>(m_ar.ReadObject(RUNTIME_CLASS(CVideoSegment))));
        if (!segment) {
            // An empty segment fills a slot that came back null, so the later ones keep their
            // index; the returned count lets the caller tell the user.
            segment.reset(new CVideoSegment);
            ++lost;
        } else if (!seen.insert(segment.get()).second) {
            // A slot that names an earlier segment again gets its own copy:
            // each slot's segment has its own index and place in the list.
            CRefPtr<CVideoSegment> copy(new CVideoSegment);
            copy->Copy(*segment);
            segment = copy;
        }
        segment->m_index = int(i);
        segments.Add(segment.get());
    }
    return lost;
}

void CLegacyRecordReader::ReadFileInfo(CArchive& ar, CFileSummary& summary)
{
    WORD handAndSex = 0;
    ar >> summary.m_nDay >> summary.m_strFamily >> summary.m_strFirst >> summary.m_strID
        >> handAndSex >> summary.m_nMonth >> summary.m_strSecond >> summary.m_nYear
        >> summary.m_strSummary;
    // One word holds both values: 0x0102 gives 1 for the hand and 2 for the sex, and a byte of
    // 0xFF gives -1.
    summary.m_nLeftHanded = static_cast<signed char>(handAndSex >> 8);
    summary.m_nSex = static_cast<signed char>(handAndSex & 0xFF);
    summary.ClearLegacyBirthdayMark();
}
