/*
 * Turns plain descriptions of old recordings into compound files on disk. Descriptions are
 * serialised field by field through an archive into stream bytes, the streams become a list of
 * entries, and libgsf packs that list into one file image. Two shapes share this path: one with a
 * data stream per chunk, and one whose chunks share a single data stream. A level or schema number
 * decides which fields are present, and no field carries a tag, so the order of the writes is the
 * format itself. Parts in a newer form go through the model classes' own Serialize instead of
 * being spelled out here.
 */
#include "tests/legacy/LegacyFixture.h"

#include "model/ARange.h"
#include "model/CChunk.h"
#include "model/CFileSummary.h"
#include "model/CHookup.h"
#include "model/CVideoSegment.h"
#include "model/CVmEvent.h"
#include "platform/CArchive.h"

#include <gsf/gsf.h>

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace legacytest {

namespace {

// Recurses depth first, so a storage's children are closed before the storage itself. A failed
// ASSERT returns from the current call only; the callers up the stack carry on.
void WriteEntries(GsfOutfile* parent, const std::vector<Entry>& entries)
{
    for (const Entry& entry : entries) {
        GsfOutput* child =
            gsf_outfile_new_child(parent, entry.name.toUtf8().constData(), entry.storage);
        ASSERT_NE(child, nullptr) << entry.name.toStdString();
        // An entry with no bytes still becomes a stream, of length zero, because the child already
        // exists at this point.
        if (entry.storage)
            WriteEntries(GSF_OUTFILE(child), entry.children);
        else if (!entry.bytes.isEmpty())
            gsf_output_write(child, size_t(entry.bytes.size()),
                             reinterpret_cast<const guint8*>(entry.bytes.constData()));
        gsf_output_close(child);
        g_object_unref(child);
    }
}

} // namespace

void WriteOldElectrode(CArchive& ar, const OldElectrode& e, WORD level)
{
    // The long form ignores the level and always includes the connector. The literal DWORDs are
    // fixed fillers, not taken from the description.
    if (e.longForm) {
        ar << WORD(0xFFFE) << e.name << e.type << e.connector << DWORD(7) << DWORD(8) << e.gain
           << e.offset << DWORD(1) << DWORD(2) << DWORD(3) << DWORD(4);
        return;
    }
    // The type sits one bit up with the lowest bit clear, so type 3 is written as 6.
    ar << WORD(0) << WORD(0) << WORD(WORD(e.type) << 1) << e.name;
    if (level > 0)
        ar << e.connector;
}

void WriteOldTrace(CArchive& ar, const OldTrace& t)
{
    // In the plain form the sensitivity takes the place of the marker word. It must therefore not
    // be -1, which would be written as 0xFFFF, the same as the marker.
    if (t.withFilters)
        ar << WORD(0xFFFF) << t.highPass << t.lowPass << t.sensitivity;
    else
        ar << WORD(t.sensitivity);
    ar << t.first << t.second << t.name << t.colour;
}

void WriteOldPseudoEl(CArchive& ar, const OldPseudoEl& p, WORD level)
{
    ar << p.name;
    if (p.escapedCount)
        ar << WORD(0xFFFF);
    ar << WORD(p.members.size());
    for (const QString& member : p.members) {
        // Members are bare names or whole short-form electrodes. In the second case just the name
        // is set, so type 0 goes out, and from level 1 on connector -1.
        if (p.escapedCount || level > 2)
            ar << member;
        else
            WriteOldElectrode(ar, OldElectrode{member}, level);
    }
}

void WriteOldChunk(CArchive& ar, const OldChunk& c, WORD level)
{
    ar << c.frames << c.created;
    // Works on a copy because the top bit of the first state byte announces the three extra fields
    // below. A description that sets that bit itself must also set stateTexts, or the stream
    // announces fields that do not follow.
    std::array<BYTE, 6> state = c.state;
    if (c.stateTexts)
        state[0] |= 0x80;
    ar.Write(state.data(), qint64(state.size()));
    // Sound goes before photic, the reverse of their order in the struct.
    if (c.stateTexts)
        ar << c.sound << c.photic << c.stateValue;
    ar << c.hookupName;
    // At level 0 the request for an escaped count is ignored and the plain count is written.
    if (level != 0 && c.escapedCount)
        ar << WORD(0xFFFF);
    ar << WORD(c.electrodes.size());
    for (const OldElectrode& e : c.electrodes)
        WriteOldElectrode(ar, e, level);
    ar << c.montageName << WORD(c.traces.size());
    for (const OldTrace& t : c.traces)
        WriteOldTrace(ar, t);
    ar << WORD(c.pseudos.size());
    for (const OldPseudoEl& p : c.pseudos)
        WriteOldPseudoEl(ar, p, level);
    if (level >= 3)
        ar << c.rateCode;
}

void WriteView(CArchive& ar, const CLegacyViewParams& v)
{
    // The vertical scale is stored as whole tenths, with the rest cut off: 1.5 becomes 15, and
    // 1.25 becomes 12.
    ar << v.m_nStartPoint << v.m_nSpeed << LONG(v.m_dYScale * 10) << v.m_dLoPass << v.m_dHiPass
       << v.m_bHidden << v.m_bSynchro << v.m_bLabels;
}

QByteArray FileInfoBytes(const FileInfo& f)
{
    // Handedness fills the high byte and sex the low byte of one word: 1 and 0xFF give 0x01FF. The
    // field order differs from that of the struct.
    return Store([&](CArchive& ar) {
        ar << f.day << f.family << f.first << f.id << WORD((WORD(f.leftHanded) << 8) | f.sex)
           << f.month << f.second << f.year << f.summary;
    });
}

namespace {

QByteArray Word(WORD w)
{
    return QByteArray(reinterpret_cast<const char*>(&w), sizeof w);
}

void FillHookup(CHookup& hookup, const QStringList& names)
{
    hookup.m_strName = QStringLiteral("h");
    for (const QString& name : names) {
        auto* e = new CElectrode;
        e->m_strName = name;
        hookup.Add(e);
    }
    hookup.PackElectrodes();
}

// Objects an archive wrote must live as long as it: it knows them by address.
struct Written {
    std::vector<CRefPtr<CChunk>> chunks;
    // Held through pointers so that growth of the vector does not move a hookup the archive
    // already knows by its address.
    std::vector<std::unique_ptr<CHookup>> hookups;
    std::vector<CRefPtr<CVideoSegment>> segments;
};

void WriteSingleChunk(CArchive& ar, const SingleChunk& c, Written& written)
{
    // From 13 on the chunk's schema only selects this branch and is not written from here. The
    // tick times and rate code of the description are ignored.
    if (c.schema >= 13) {
        written.chunks.emplace_back(new CChunk);
        CChunk& chunk = *written.chunks.back();
        chunk.m_timeStart = c.start;
        chunk.m_timeEnd = c.end;
        // Two bytes per channel, so the default two electrodes give 4 bytes per frame.
        chunk.m_nBytesPerSample = 2 * int(c.electrodes.size());
        chunk.m_nFileOffset = c.offset32;
        chunk.m_dSamplingRate = c.rate;
        chunk.m_nLength = c.length;
        chunk.m_nLeftMargin = c.leftMargin;
        chunk.m_dHighPass = c.highPass;
        FillHookup(chunk.m_hookup, c.electrodes);
        chunk.m_syncValues = c.sync;
        chunk.Serialize(ar);
        return;
    }
    ar << c.schema;
    // Schema 12 has both dates and tick times, with the dates first; 10 and 11 have ticks alone.
    if (c.schema == 12)
        ar << c.start << c.end;
    ar << c.legacyStart << c.legacyEnd << LONG(2 * c.electrodes.size()) << c.offset32
       << c.rateCode << c.highPass;
    written.hookups.push_back(std::make_unique<CHookup>());
    CHookup& hookup = *written.hookups.back();
    FillHookup(hookup, c.electrodes);
    hookup.Serialize(ar);
    if (c.schema == 10)
        hookup.m_montage.Serialize(ar);
}

void WriteSingleEvent(CArchive& ar, const SingleEvent& e)
{
    // The tick form is spelled out by hand and ignores e.time; the dated form ignores e.tickCount.
    if (e.ticks) {
        ar << WORD(10) << e.tickCount << e.label << QString() << LONG(e.group) << LONG(e.value)
           << LONG(0);
        return;
    }
    CVmEvent event;
    event.m_time = e.time;
    event.m_strLabel = e.label;
    event.m_nStateGroup = e.group;
    event.m_nStateValue = e.value;
    event.Serialize(ar);
}

} // namespace

QByteArray CompoundFileBytes(const std::vector<Entry>& entries)
{
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
    GsfOutput* sink = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    WriteEntries(ole, entries);
    // Closing completes the compound file's internal tables, so it has to come before the bytes
    // are read from the sink.
    const bool closed = gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    EXPECT_TRUE(closed);
    // QByteArray copies the buffer here, which belongs to the sink and goes away with it below.
    const QByteArray bytes(
        reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink))),
        qsizetype(gsf_output_size(sink)));
    g_object_unref(sink);
    return bytes;
}

void WriteCompoundFile(const QString& path, const std::vector<Entry>& entries)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    const QByteArray bytes = CompoundFileBytes(entries);
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray PerChunkContents(const PerChunkFile& file)
{
    // The level shapes this stream but is not stored in it; PerChunkEntries puts it in a stream of
    // its own.
    const WORD level = file.schema.value_or(0);
    return Store([&](CArchive& ar) {
        ar << WORD(file.events.size());
        for (const OldEvent& e : file.events) {
            ar << e.position << e.label << e.group << e.value;
            // This one pair of group and value is followed by an extra DWORD, which a reader must
            // consume to stay aligned with the next event.
            if (e.group == 4 && e.value == 2)
                ar << DWORD(0xDEADBEEF);
        }
        ar << WORD(file.pairLists.size());
        for (const auto& [name, pairs] : file.pairLists) {
            ar << name << WORD(pairs.size());
            for (const auto& [begin, end] : pairs)
                ar << begin << end;
        }
        ar << WORD(file.chunks.size());
        for (const OldChunk& c : file.chunks)
            WriteOldChunk(ar, c, level);
        if (level >= 4)
            WriteView(ar, file.view);
    });
}

std::vector<Entry> PerChunkEntries(const PerChunkFile& file)
{
    std::vector<Entry> entries;
    entries.push_back({QStringLiteral("Contents"), PerChunkContents(file)});
    if (file.schema)
        entries.push_back({QStringLiteral("Schema"), Word(*file.schema)});
    if (file.fileInfo)
        entries.push_back({QStringLiteral("file_info"), FileInfoBytes(*file.fileInfo)});
    if (file.sinchro) {
        // Raw words in memory order without a count, so the stream's length gives their number: 3
        // words make 12 bytes.
        const auto& words = *file.sinchro;
        entries.push_back({QStringLiteral("Sinchro"),
                           QByteArray(reinterpret_cast<const char*>(words.data()),
                                      qsizetype(words.size() * sizeof(DWORD)))});
    }
    if (file.dataStreams)
        for (size_t i = 0; i < file.chunks.size(); ++i)
            entries.push_back({QStringLiteral("Data %1").arg(i), file.chunks[i].data});
    return entries;
}

void WritePerChunkFile(const QString& path, const PerChunkFile& file)
{
    WriteCompoundFile(path, PerChunkEntries(file));
}

QByteArray Ramp(int frames, int channels, int first)
{
    QByteArray bytes;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            // Samples are interleaved by channel. With first 7 and 2 channels, frame 3 of channel
            // 1 holds 7 + 6 + 1 = 14. The modulus keeps values within 16 bits, so the ramp
            // restarts at 0 after 29999.
            const qint16 v = qint16((first + f * channels + c) % 30000);
            bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
        }
    return bytes;
}

OldChunk RampChunk(DWORD frames, LONG created, WORD rateCode)
{
    OldChunk c;
    c.frames = frames;
    c.created = created;
    c.rateCode = rateCode;
    c.electrodes = {OldElectrode{QStringLiteral("Fp1"), 0, 0},
                    OldElectrode{QStringLiteral("A1"), 0, 1}};
    c.traces = {OldTrace{QStringLiteral("Fp1"), QStringLiteral("A1")}};
    // The channel count must match the two electrodes above.
    c.data = Ramp(int(frames), 2);
    return c;
}

SingleStreamFile TwoChunkSingleStream()
{
    SingleStreamFile file;
    file.schema = 16;
    file.recordStart = COleDateTime(2005, 1, 2, 3, 4, 5);
    SingleChunk a;
    // 1200 ticks over 3 s make 400 ticks per second, which puts the event at tick 40 at 0.1 s. The
    // chunk keeps its default schema 12 inside a file of schema 16.
    a.legacyEnd = 1200;
    a.rateCode = 1;
    SingleChunk b;
    b.schema = 16;
    b.start = file.recordStart + COleDateTimeSpan(0, 0, 0, 10);
    b.end = file.recordStart + COleDateTimeSpan(0, 0, 0, 12);
    b.rate = 200;
    b.length = 400;
    b.sync = {0, 3};
    file.chunks = {a, b};
    file.events = {{true, 40, {}, "t"},
                   {false, 0, file.recordStart + COleDateTimeSpan(0, 0, 0, 11), "d", 3, 1}};
    file.intervals = {{"i", {{file.recordStart, file.recordStart + COleDateTimeSpan(0, 0, 0, 2)}}}};
    file.segments = {QStringLiteral("s.wmv"), QStringLiteral("t.wmv")};
    // The second ramp starts at 7, so the boundary shows: sample 1200 holds 7, where an unbroken
    // ramp would hold 1200.
    file.data = Ramp(600, 2) + Ramp(400, 2, 7);
    return file;
}

QByteArray SingleStreamContents(const SingleStreamFile& file)
{
    // Declared outside the lambda to outlive the archive. Were an object freed early, a later one
    // could get its address and be taken for it.
    Written written;
    return Store([&](CArchive& ar) {
        ar << file.schema << file.recordStart;
        if (file.schema > 11)
            ar << file.progInfo;
        ar << WORD(10) << WORD(file.chunks.size());
        for (const SingleChunk& c : file.chunks)
            WriteSingleChunk(ar, c, written);
        ar << WORD(10) << WORD(file.events.size());
        for (const SingleEvent& e : file.events)
            WriteSingleEvent(ar, e);
        if (file.schema >= 16) {
            ar << WORD(file.intervals.size());
            for (const Interval& interval : file.intervals) {
                ARange range(interval.name);
                for (const auto& [begin, end] : interval.ranges)
                    range.AddRange(begin, end);
                range.Serialize(ar);
            }
        }
        if (file.schema < 15) {
            ar.WriteCount(file.syncWords.size());
            for (DWORD w : file.syncWords)
                ar << w;
        }
        CFileSummary summary;
        const FileInfo& f = file.summary;
        summary.m_nDay = f.day;
        summary.m_nMonth = f.month;
        summary.m_nYear = f.year;
        summary.m_strFamily = f.family;
        summary.m_strFirst = f.first;
        summary.m_strSecond = f.second;
        summary.m_strID = f.id;
        summary.m_strSummary = f.summary;
        // The cast turns the default 0xFF into -1.
        summary.m_nSex = static_cast<signed char>(f.sex);
        summary.m_nLeftHanded = f.leftHanded;
        summary.Serialize(ar);
        WriteView(ar, file.view);
        ar << file.embedded;
        // Embedded bytes end the stream: neither video list follows, whatever the schema.
        if (file.embedded) {
            ar.Write(file.embeddedBytes.constData(), file.embeddedBytes.size());
            return;
        }
        // Schema 13 gets neither this list nor the segments below.
        if (file.schema == 12) {
            ar << DWORD(0) << DWORD(file.oldVideoFiles.size());
            for (const QString& name : file.oldVideoFiles)
                ar << DWORD(1) << DWORD(2) << DWORD(3) << name << DWORD(4);
        }
        if (file.schema >= 14) {
            auto& segments = written.segments;
            ar.WriteCount(file.segments.size());
            for (size_t i = 0; i < file.segments.size(); ++i) {
                // A lost slot counts towards the total and uses up its index. With {none, "t.wmv"}
                // the second segment still begins at 1 s and has camera number 1.
                if (!file.segments[i]) {
                    ar.WriteObject(nullptr);
                    continue;
                }
                segments.emplace_back(new CVideoSegment);
                CVideoSegment& segment = *segments.back();
                segment.m_avi = *file.segments[i];
                segment.m_begin = file.recordStart + COleDateTimeSpan(0, 0, 0, int(i));
                segment.m_end = segment.m_begin + COleDateTimeSpan(0, 0, 0, 5);
                // The same five seconds as between begin and end, in units of a ten-millionth of a
                // second: 50000000.
                segment.m_ref_length = 5 * 10000000LL;
                segment.m_camera_number = int(i % 2);
                ar.WriteObject(&segment);
            }
        }
    });
}

void WriteSingleStreamFile(const QString& path, const SingleStreamFile& file)
{
    std::vector<Entry> entries{{QStringLiteral("Contents"), SingleStreamContents(file)}};
    // An empty array still yields a "Data" stream of length zero; leaving the optional unset omits
    // the stream.
    if (file.data)
        entries.push_back({QStringLiteral("Data"), *file.data});
    WriteCompoundFile(path, entries);
}

} // namespace legacytest
