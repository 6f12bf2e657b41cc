/*
 * Turns an older record of either shape into one content object with absolute times and attached
 * sample streams. Load picks the shape by whether a "Data" stream exists, reads the records,
 * attaches the samples, completes the times and repairs last. The per-chunk path also runs
 * ApplyOldTimeBase, which lays chunks, events and sync words on one tick line. The order matters:
 * a zero start time tells FitToStream that a chunk is placed by ticks, and FinishTimes later fills
 * that time in.
 */
#include "storage/legacy/CLegacyFileReader.h"

#include "core/strings/ResFormat.h"
#include "model/CEventStateList.h"
#include "model/LegacyTicks.h"
#include "platform/CArchive.h"
#include "platform/compound/CCompoundStorage.h"
#include "platform/compound/CCompoundStream.h"
#include "storage/legacy/CLegacyReadContext.h"
#include "storage/legacy/CLegacyRecordReader.h"
#include "storage/legacy/LegacyRepair.h"
#include "storage/legacy/LegacyStrings.h"

#include <QDateTime>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

const QString kContentsStream = QStringLiteral("Contents");
const QString kDataStream = QStringLiteral("Data");
const QString kSchemaStream = QStringLiteral("Schema");
const QString kFileInfoStream = QStringLiteral("file_info");
const QString kSinchroStream = QStringLiteral("Sinchro");

// Stored event times below this many days count from the record start.
constexpr double kRelativeTimeLimit = 2.0;
// Chunk ticks between two chunks without a pause.
constexpr LONGLONG kChunkGapTicks = 4;
// Least bytes of an interval record: an empty name and a count.
constexpr quint64 kMinRangeSize = 1 + 2;
// Keeps running data offsets from overflowing on absurd lengths.
constexpr LONGLONG kOffsetCap = LONGLONG(1) << 61;
// Groups a chunk's patient state holds, in the order its bytes are.
constexpr int kStateGroups = 5;

// The chunks on the old time line, with running sums for finding how much
// pause lies before a position of the recorded time line.
class ChunkSpans
{
public:
    // Chunks must be added in time order, with no end before its start, or m_recorded would not
    // rise and the search in PauseBefore would fail. Chunks 0 to 400 and 404 to 804 give pauses 0
    // and 4 and recorded sums 400 and 800.
    void Add(LONGLONG start, LONGLONG end)
    {
        m_pauses.push_back((m_pauses.empty() ? 0 : m_pauses.back()) + start - m_previousEnd);
        m_recorded.push_back((m_recorded.empty() ? 0 : m_recorded.back()) + end - start);
        m_previousEnd = end;
    }

    // The recorded time line leaves the pauses out: those up to the chunk
    // whose recorded span reaches past \a recorded, or all of them after the
    // last chunk.
    LONGLONG PauseBefore(LONGLONG recorded) const
    {
        if (m_pauses.empty())
            return 0;
        // A position equal to a chunk's recorded end belongs to the next chunk. With sums 400 and
        // 800 and pauses 0 and 4, position 399 gets 0, while 400 gets 4 and lands on tick 404, the
        // second chunk's start.
        const auto reach = std::upper_bound(m_recorded.begin(), m_recorded.end(), recorded);
        const size_t index = reach == m_recorded.end() ? m_pauses.size() - 1
                                                       : size_t(reach - m_recorded.begin());
        return m_pauses[index];
    }

private:
    std::vector<LONGLONG> m_pauses;   // pauses up to and before each chunk
    std::vector<LONGLONG> m_recorded; // recorded ticks up to the end of each chunk
    LONGLONG m_previousEnd = 0;
};

// The 32-bit sync words in \a bytes (a partial last word is left out).
std::vector<LONGLONG> SyncWords(const QByteArray& bytes)
{
    std::vector<LONGLONG> words;
    words.reserve(size_t(bytes.size()) / sizeof(DWORD));
    for (qsizetype at = 0; at + qsizetype(sizeof(DWORD)) <= bytes.size(); at += sizeof(DWORD)) {
        // Copying through a DWORD needs no alignment, and the unsigned value stays non-negative
        // when widened, which the later divisions by 4 rely on.
        DWORD word = 0;
        std::memcpy(&word, bytes.constData() + at, sizeof word);
        words.push_back(word);
    }
    return words;
}

COleDateTime LocalTime(LONG secondsSince1970)
{
    // fromSecsSinceEpoch gives local time by default, so the record start is wall-clock time in
    // the zone of the machine that reads the file.
    return COleDateTime::FromQDateTime(QDateTime::fromSecsSinceEpoch(secondsSince1970));
}

COleDateTime TicksAfter(const COleDateTime& start, LONGLONG ticks)
{
    return start + COleDateTimeSpan(LegacyTicksToDays(ticks));
}

// A chunk tick must fit the chunk's 32-bit fields.
int CheckedTick(LONGLONG ticks, const QString& path)
{
    // At 400 ticks a second, INT_MAX is about 62 days; a longer time line raises an error, where a
    // plain cast would give a wrong position.
    if (ticks < INT_MIN || ticks > INT_MAX)
        AfxThrowArchiveException(CArchiveException::badIndex, path);
    return int(ticks);
}

std::unique_ptr<CCompoundStream> RequiredStream(const CCompoundStorage& storage,
                                                const QString& name, const QString& path)
{
    auto stream = storage.OpenStream(name);
    if (!stream)
        AfxThrowArchiveException(CArchiveException::badSchema, path);
    return stream;
}

// Keeps the chunk's frames inside its stream: \a bytes of it from \a offset.
void FitToStream(CChunk& chunk, qsizetype index, ULONGLONG bytes, LONGLONG offset,
                 CLegacyReadContext& context)
{
    if (chunk.m_nLength < 0) {
        context.Warn(QStringLiteral("Chunk %1 has a negative length; it is taken as empty")
                         .arg(index));
        chunk.m_nLength = 0;
    }
    // Done before the early returns below, so the margin is inside the length on those paths too.
    if (chunk.m_nLeftMargin < 0 || chunk.m_nLeftMargin > chunk.m_nLength)
        chunk.m_nLeftMargin = std::clamp(chunk.m_nLeftMargin, 0, chunk.m_nLength);
    const int frameBytes = chunk.m_nBytesPerSample;
    if (frameBytes <= 0)
        return;
    // An offset at or past the end leaves 0 bytes, so the unsigned subtraction cannot wrap. With
    // 1000 bytes, offset 200 and 6 bytes a frame, 800 bytes are left and hold 133 whole frames.
    const ULONGLONG left = offset >= 0 && ULONGLONG(offset) < bytes ? bytes - ULONGLONG(offset) : 0;
    const ULONGLONG frames = left / ULONGLONG(frameBytes);
    if (ULONGLONG(chunk.m_nLength) <= frames)
        return;
    context.Warn(QStringLiteral("Chunk %1 claims %2 frames, but its data holds %3; "
                                "it is cut to those")
                     .arg(index)
                     .arg(chunk.m_nLength)
                     .arg(frames));
    chunk.m_nLength = int(frames);
    chunk.m_nLeftMargin = std::min(chunk.m_nLeftMargin, chunk.m_nLength);
    // The chunk ends where its samples do.
    if (chunk.m_timeStart.m_dt == 0.0) {
        const LONGLONG end =
            chunk.m_nLegacyStart + LegacyFramesToTicks(chunk.m_nLength, chunk.m_nLegacyRateCode);
        // The smaller end wins, so a cut never moves the end later than the stored one.
        chunk.m_nLegacyEnd = int(std::min<LONGLONG>(end, chunk.m_nLegacyEnd));
    } else if (chunk.m_dSamplingRate > 0) {
        // Frames over rate give seconds, and 86400 seconds make a day: 25600 frames at 256 a
        // second last 100 s.
        chunk.m_timeEnd = chunk.m_timeStart
                          + COleDateTimeSpan(chunk.m_nLength / chunk.m_dSamplingRate / 86400.0);
    }
}

} // namespace

CLegacyFileReader::CLegacyFileReader(CLegacyReadOptions options) : m_options(std::move(options)) {}

bool CLegacyFileReader::Load(const QString& path, CLegacyContent& content)
{
    content.Clear();
    if (!CCompoundStorage::IsCompoundFile(path))
        return false;
    try {
        CLegacyReadContext context(path, m_options, content.m_warnings);
        const std::shared_ptr<CCompoundStorage> storage = CCompoundStorage::Open(path);
        std::vector<LONGLONG> syncWords;
        if (storage->OpenStream(kDataStream)) {
            content.m_shape = CLegacyContent::Shape::SingleStream;
            const auto contents = RequiredStream(*storage, kContentsStream, path);
            CArchive ar(contents.get(), CArchive::load);
            ar.m_strFileName = path;
            ReadLegacyContents(ar, context, content, syncWords);
        } else {
            content.m_shape = CLegacyContent::Shape::PerChunk;
            LoadLegacyStorage(*storage, context, content, syncWords);
        }
        // Cutting has to come before FinishTimes, which turns the cut end ticks into times and
        // checks stored times against the cut length.
        OpenLegacyDataStreams(*storage, content, context);
        FinishTimes(content, syncWords, context);
        content.m_storage = storage;
        if (!RepairLegacyRecord(content, context))
            AfxThrowUserException();
    } catch (...) {
        // Nothing half read reaches the caller.
        QStringList warnings = content.m_warnings;
        // The warnings are copied out before this call and put back after it, so the caller can
        // still read what was noted before the failure.
        content.Clear();
        content.m_warnings = warnings;
        throw;
    }
    return true;
}

// Reads the fields in stored order, with the schema deciding which are present: program info from
// 12, intervals from 16, sync words up to 14, the old video list at 12 alone and video segments
// from 14. A field read at the wrong level would shift those after it.
void CLegacyFileReader::ReadLegacyContents(CArchive& ar, CLegacyReadContext& context,
                                           CLegacyContent& content,
                                           std::vector<LONGLONG>& syncWords)
{
    WORD schema = 0;
    ar >> schema;
    if (schema < 10)
        ThrowVersionMismatch("CVmDoc");
    content.m_nContentsSchema = schema;
    ar >> content.m_recordStart;
    if (schema > 11)
        ar >> content.m_strProgInfo;
    content.m_chunks.Serialize(ar);
    content.m_events.Serialize(ar);
    if (schema >= 16) {
        WORD count = 0;
        ar >> count;
        ar.CheckAvailable(count, kMinRangeSize);
        for (WORD i = 0; i < count; ++i) {
            const CRefPtr<ARange> range(new ARange);
            range->Serialize(ar);
            content.m_intervals.Add(range.get());
        }
    }
    if (schema < 15) {
        const quint64 count = ar.ReadCount();
        // The check comes before the allocation, so a damaged count fails without asking for a
        // huge buffer.
        ar.CheckAvailable(count, sizeof(DWORD));
        QByteArray bytes(qsizetype(count * sizeof(DWORD)), Qt::Uninitialized);
        ar.ReadExact(bytes.data(), bytes.size());
        syncWords = SyncWords(bytes);
    }
    content.m_summary.Serialize(ar, CFileSummary::Origin::LegacyReader);
    CLegacyRecordReader reader(ar, context);
    content.m_view = reader.ReadViewParams();

    DWORD embeddedItem = 0;
    ar >> embeddedItem;
    // Schemas 10, 11 and 13 end with the item, so its loss is only noted. In the others the video
    // data behind it is lost too, and the user is told.
    const bool moreFollows = schema == 12 || schema >= 14;
    if (embeddedItem != 0) {
        // Its layout is unknown, so nothing after it can be found.
        content.m_bEmbeddedItemDropped = true;
        if (moreFollows)
            context.Tell(LoadStr(IDS_LEGACY_EMBEDDED_ITEM));
        else
            context.Warn(QStringLiteral("An embedded object at the end of the record was left out"));
        return;
    }
    if (schema == 12) {
        const QStringList files = reader.ReadOldVideoList();
        for (qsizetype i = 0; i < files.size(); ++i) {
            CRefPtr<CVideoSegment> segment(new CVideoSegment);
            segment->m_avi = files[i];
            segment->m_ref_start = 0;
            segment->m_index = int(i);
            content.m_segments.Add(segment.get());
        }
    }
    if (schema >= 14) {
        content.m_nLostSegments = reader.ReadVideoSegments(content.m_segments);
        if (content.m_nLostSegments > 0)
            context.Tell(FormatResString(IDS_LEGACY_SEGMENTS_LOST, content.m_nLostSegments,
                                         content.m_segments.GetSize()));
    }
}

// Level 0 sends CLegacyRecordReader down its oldest branches, such as hookups stored as named item
// lists and chunks without a rate code.
WORD CLegacyFileReader::ReadLegacySchema(const CCompoundStorage& storage)
{
    const auto stream = storage.OpenStream(kSchemaStream);
    if (!stream)
        return 0;
    CArchive ar(stream.get(), CArchive::load);
    ar.m_strFileName = storage.GetPath();
    WORD schema = 0;
    ar >> schema;
    return schema;
}

void CLegacyFileReader::LoadLegacyStorage(const CCompoundStorage& storage,
                                          CLegacyReadContext& context, CLegacyContent& content,
                                          std::vector<LONGLONG>& syncWords)
{
    const QString& path = storage.GetPath();
    // The level must be in the context before the contents are read, because the record reader
    // picks its layouts by it.
    context.m_nSchema = ReadLegacySchema(storage);
    content.m_nLegacySchema = context.m_nSchema;
    if (const auto info = storage.OpenStream(kFileInfoStream)) {
        CArchive ar(info.get(), CArchive::load);
        ar.m_strFileName = path;
        CLegacyRecordReader::ReadFileInfo(ar, content.m_summary);
    }
    std::vector<CLegacyEvent> events;
    {
        const auto contents = RequiredStream(storage, kContentsStream, path);
        CArchive ar(contents.get(), CArchive::load);
        ar.m_strFileName = path;
        events = ReadPerChunkContents(ar, context, content);
    }
    // A record without a Sinchro stream ends up with no sync words, whatever the caller passed in.
    syncWords.clear();
    if (const auto sinchro = storage.OpenStream(kSinchroStream))
        syncWords = SyncWords(sinchro->ReadAll());
    ApplyOldTimeBase(content, std::move(events), syncWords, context);
}

// The events are returned apart from the content because their positions still lack the pauses,
// which can be worked out only once the chunks are read.
std::vector<CLegacyEvent> CLegacyFileReader::ReadPerChunkContents(CArchive& ar,
                                                                  CLegacyReadContext& context,
                                                                  CLegacyContent& content)
{
    CLegacyRecordReader reader(ar, context);
    std::vector<CLegacyEvent> events = reader.ReadEvents();
    reader.SkipNamedPairLists();
    reader.ReadChunks(content.m_chunks);
    if (context.m_nSchema >= 4)
        content.m_view = reader.ReadViewParams();
    return events;
}

// Works in passes that build on each other: chunks get ticks and fill the spans, events and sync
// words are moved by the spans, then events and chunk states are merged in time order. The event
// times it leaves are still days from the record start.
void CLegacyFileReader::ApplyOldTimeBase(CLegacyContent& content,
                                         std::vector<CLegacyEvent> events,
                                         std::vector<LONGLONG>& syncWords,
                                         CLegacyReadContext& context)
{
    const QString& path = context.GetPath();
    const CChunkPtrArr& chunks = content.m_chunks;
    ChunkSpans spans;
    if (chunks.GetSize() > 0) {
        const LONGLONG firstStamp = chunks[0]->m_nLegacyStartStamp;
        content.m_recordStart = LocalTime(chunks[0]->m_nLegacyStartStamp);
        LONGLONG next = 0;
        for (qsizetype i = 0; i < chunks.GetSize(); ++i) {
            CChunk& chunk = *chunks[i];
            const WORD code = chunk.m_nLegacyRateCode;
            LONGLONG start = (LONGLONG(chunk.m_nLegacyStartStamp) - firstStamp)
                             * kLegacyTicksPerSecond;
            // Whole-second stamps can place a chunk inside the one before, so it is pushed behind
            // that one. If the first chunk ends at tick 1000 and the second is stamped 2 s after
            // the first, its start of 800 becomes 1004. A stamp earlier than the first is lifted
            // the same way.
            start = std::max(start, next);
            const LONGLONG end = start + LegacyFramesToTicks(chunk.m_nLegacySampleCount, code);
            chunk.m_nLegacyStart = CheckedTick(start, path);
            chunk.m_nLegacyEnd = CheckedTick(end, path);
            next = end + kChunkGapTicks;
            spans.Add(start, end);
            // Two bytes for each channel make a frame, so 21 channels give 42 bytes; FitToStream
            // later counts the stream in these frames.
            chunk.m_nBytesPerSample = 2 * chunk.GetChannelCount();
            chunk.m_b32Bit = 0;
            chunk.m_nFileOffset = 0;
            // ReadChunk fills only the old sample count and rate code, so the length and rate are
            // worked out from those here.
            if (chunk.m_nLength == 0) {
                chunk.m_nLength = int(LegacyTicksToFrames(end - start, code));
                chunk.m_dSamplingRate = LegacyRate(code);
                chunk.m_nLeftMargin = 0;
            }
        }
    }

    // Stored positions leave out the pauses between chunks.
    for (CLegacyEvent& e : events)
        e.m_nTicks += spans.PauseBefore(e.m_nTicks);
    // Events on the same tick keep their stored order, which decides the state that holds after
    // them.
    std::stable_sort(events.begin(), events.end(),
                     [](const CLegacyEvent& a, const CLegacyEvent& b) {
                         return a.m_nTicks < b.m_nTicks;
                     });
    int hyperventilation = 0;
    for (CLegacyEvent& e : events) {
        CVmEvent& event = *e.m_event;
        if (event.m_nStateGroup != CVmEvent::kHyperventilation)
            continue;
        // A second switch-on while already on becomes a plain label. Of on at 400, on at 800 and
        // off at 1200, the first and last stay, and the middle one turns into a label with value
        // -1.
        if (event.m_nStateValue == 1 && hyperventilation == 1) {
            event.m_nStateGroup = CVmEvent::kLabel;
            event.m_nStateValue = -1;
        } else {
            hyperventilation = event.m_nStateValue;
        }
    }
    // A word holds its tick times four, with two bits below. Adding four times the pause leaves
    // those bits alone: 1601 is tick 400 with the low bit set, and a pause of 4 makes it 1617,
    // tick 404 with the bit still set.
    for (LONGLONG& word : syncWords)
        word += 4 * spans.PauseBefore(word / 4);

    // A change of a chunk's patient state becomes an event at its start.
    std::vector<CLegacyEvent> placed;
    placed.reserve(events.size() + size_t(chunks.GetSize()) * kStateGroups);
    CEventStateList states;
    size_t next = 0;
    for (qsizetype i = 0; i < chunks.GetSize(); ++i) {
        const CChunk& chunk = *chunks[i];
        const LONGLONG start = chunk.m_nLegacyStart;
        // Events up to and including the start tick go first, so a stored change right at the
        // chunk's start counts and is not made a second time.
        for (; next < events.size() && events[next].m_nTicks <= start; ++next) {
            states.SetState(*events[next].m_event);
            placed.push_back(std::move(events[next]));
        }
        const CPatientState& state = chunk.m_patientState;
        for (int group = 0; group < kStateGroups; ++group) {
            const int value = state.m_bytes[group];
            if (value == states.GetStateValue(group))
                continue;
            CRefPtr<CVmEvent> event(new CVmEvent);
            event->m_time = COleDateTime(LegacyTicksToDays(start));
            event->m_nStateGroup = group;
            event->m_nStateValue = value;
            if (value != 0 && group == CVmEvent::kPhotic)
                event->m_strComment = state.m_strPhotic;
            else if (value != 0 && group == CVmEvent::kSound)
                event->m_strComment = state.m_strSound;
            // The next chunk is compared with this value, so a state that lasts over several
            // chunks yields one event, not one for each chunk.
            states.SetState(*event);
            placed.push_back({std::move(event), start});
        }
    }
    for (; next < events.size(); ++next)
        placed.push_back(std::move(events[next]));

    for (CLegacyEvent& e : placed) {
        // ReadEvent set the time from the unmoved position, so it is worked out again from the
        // moved ticks.
        e.m_event->m_time = COleDateTime(LegacyTicksToDays(e.m_nTicks));
        content.m_events.InsertSorted(e.m_event.get());
    }
}

void CLegacyFileReader::OpenLegacyDataStreams(const CCompoundStorage& storage,
                                              CLegacyContent& content,
                                              CLegacyReadContext& context)
{
    const QString& path = context.GetPath();
    const CChunkPtrArr& chunks = content.m_chunks;
    if (content.m_shape == CLegacyContent::Shape::PerChunk) {
        for (qsizetype i = 0; i < chunks.GetSize(); ++i) {
            auto stream = RequiredStream(storage, QStringLiteral("Data %1").arg(i), path);
            CChunk& chunk = *chunks[i];
            chunk.m_nFileOffset = 0;
            // The length is needed before the next line moves the stream into the chunk.
            FitToStream(chunk, i, stream->GetLength(), 0, context);
            chunk.AttachDataFile(std::move(stream));
        }
        return;
    }
    const auto data = RequiredStream(storage, kDataStream, path);
    LONGLONG offset = 0;
    for (qsizetype i = 0; i < chunks.GetSize(); ++i) {
        CChunk& chunk = *chunks[i];
        // The stored lengths place the chunks, before any is cut.
        const LONGLONG bytes =
            LONGLONG(std::max(chunk.m_nLength, 0)) * std::max(chunk.m_nBytesPerSample, 0);
        chunk.m_nFileOffset = offset;
        FitToStream(chunk, i, data->GetLength(), offset, context);
        chunk.AttachDataFile(data->Duplicate());
        // Three chunks of 100 frames at 6 bytes lie at 0, 600 and 1200. The cap keeps the sum in
        // range: two ints multiply to less than 2^62, and with 2^61 added that stays below 2^63.
        offset = std::min(offset + bytes, kOffsetCap);
    }
}

// Needs the final chunk lengths and must run once only: in the per-chunk shape a second run would
// add the record start to the events again.
void CLegacyFileReader::FinishTimes(CLegacyContent& content,
                                    const std::vector<LONGLONG>& syncWords,
                                    CLegacyReadContext& context)
{
    const COleDateTime& recordStart = content.m_recordStart;
    const CChunkPtrArr& chunks = content.m_chunks;
    for (qsizetype i = 0; i < chunks.GetSize(); ++i) {
        CChunk& chunk = *chunks[i];
        const double rate = chunk.m_dSamplingRate;
        const bool rateValid = std::isfinite(rate) && rate > 0;
        const LONGLONG oldStart = chunk.m_nLegacyStart, oldEnd = chunk.m_nLegacyEnd;
        if (chunk.m_timeStart.m_dt == 0.0) {
            chunk.m_timeStart = TicksAfter(recordStart, oldStart);
            chunk.m_timeEnd = TicksAfter(recordStart, oldEnd);
        } else if (rateValid) {
            // Stored times that disagree with the length by more than a
            // fifth give way to it.
            const double stored = (chunk.m_timeEnd - chunk.m_timeStart).GetTotalDays();
            const double recorded = chunk.m_nLength / rate / 86400.0;
            // For 100 recorded seconds, a stored span of 90 stays and one of 70 gives way to 100.
            // With nothing recorded, start and end must be equal, which also avoids dividing by
            // zero.
            const bool consistent = recorded > 0 ? stored / recorded >= 0.8
                                                       && stored / recorded <= 1.2
                                                 : stored == 0;
            if (!consistent)
                chunk.m_timeEnd = chunk.m_timeStart + COleDateTimeSpan(recorded);
        }
        // A sync value is a frame number and cannot be worked out without a rate; the chunk's
        // times stay as set above.
        if (!rateValid) {
            context.Warn(QStringLiteral("Chunk %1 has no valid sampling rate").arg(i));
            continue;
        }
        for (const LONGLONG word : syncWords) {
            if (!(word & 1))
                continue;
            const LONGLONG position = word / 4;
            // Stopping here needs the words in rising order, since the first marked tick past the
            // chunk ends the search.
            if (position > oldEnd)
                break;
            // Start and end tick both count as inside. With a start of 404, a position of 604 and
            // 256 frames a second, 200 ticks are 0.5 s, so the value is 128.
            if (position >= oldStart)
                chunk.m_syncValues.push_back(
                    float(double(position - oldStart) / kLegacyTicksPerSecond * rate));
        }
    }

    // Relative times (older events, and every event of the per-chunk shape)
    // count from the record start.
    const bool allRelative = content.m_shape == CLegacyContent::Shape::PerChunk;
    // The references keep the events alive while the list is emptied. They are inserted anew
    // because the order can change once relative times become absolute.
    std::vector<CRefPtr<CVmEvent>> events;
    for (qsizetype i = 0; i < content.m_events.GetSize(); ++i)
        events.emplace_back(content.m_events[i]);
    content.m_events.RemoveAll();
    for (const CRefPtr<CVmEvent>& event : events) {
        // A relative 0.5 becomes the record start plus 12 hours. The limit tells such times from
        // OLE dates, which count days from the end of 1899; per-chunk ticks can reach about 62
        // days, so that shape does not depend on it.
        if (allRelative || event->m_time.m_dt < kRelativeTimeLimit)
            event->m_time = recordStart + COleDateTimeSpan(event->m_time.m_dt);
        content.m_events.InsertSorted(event.get());
    }
}
