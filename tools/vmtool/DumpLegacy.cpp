// vmtool dump FILE.eeg: the legacy reader's result for an older record file,
// read quietly (no repair), one line per record.

#include "tools/vmtool/Commands.h"

#include "core/text/TextFormat.h"
#include "model/CHookup.h"
#include "platform/CException.h"
#include "storage/legacy/CLegacyFileReader.h"

#include <QTextStream>

#include <cstdio>
#include <cstring>

namespace {

// An invalid time is caught before formatting, so a damaged record shows "(invalid)" in place of a
// date.
QString Time(const COleDateTime& t)
{
    if (!t.IsValid())
        return QStringLiteral("(invalid)");
    return t.Format(QStringLiteral("%Y-%m-%d %H:%M:%S")) + FormatString(".%03d", t.GetMillisecond());
}

// Escapes the text so that each record stays on one line and the closing quote can be told from
// one inside the text.
QString Quoted(const QString& text)
{
    QString escaped = text;
    // The backslash has to go first: done later, it would double the backslashes that the other
    // replacements add. The text a"b becomes "a\"b", and a line break becomes \n.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Gives up to six significant digits: 0.5 stays 0.5 and 1234567 becomes 1.23457e+06.
QString Number(double value)
{
    return FormatString("%g", value);
}

// The samples of the chunk's first frame, read through its stream.
QString FirstFrame(const CChunk& chunk)
{
    const CFile* data = chunk.GetDataFile();
    const int channels = chunk.GetChannelCount();
    // The layout is checked before the frame size and channel count are used to size and index the
    // buffer. A chunk with no data file, no frames or a bad layout shows "-".
    if (!data || chunk.m_nLength <= 0 || !chunk.IsLayoutValid())
        return QStringLiteral("-");
    // The buffer may start unfilled because a read that does not fill it returns before any sample
    // is taken.
    QByteArray frame(chunk.m_nBytesPerSample, Qt::Uninitialized);
    try {
        if (data->ReadAt(ULONGLONG(chunk.m_nFileOffset), frame.data(), frame.size())
            != frame.size())
            return QStringLiteral("(short)");
    } catch (const CFileException& e) {
        // The message takes the place of the samples, so one unreadable chunk does not stop the
        // rest of the dump.
        return e.GetErrorMessage();
    }
    QStringList values;
    for (int c = 0; c < channels; ++c) {
        if (chunk.m_b32Bit) {
            qint32 v = 0;
            // Copied rather than cast, since the bytes need not be aligned for the type. Channel 3
            // starts at byte 12 in a 32-bit frame and at byte 6 in a 16-bit one.
            std::memcpy(&v, frame.constData() + 4 * c, 4);
            values << QString::number(v);
        } else {
            qint16 v = 0;
            std::memcpy(&v, frame.constData() + 2 * c, 2);
            values << QString::number(v);
        }
    }
    return values.join(QLatin1Char(' '));
}

// Prints one chunk as a header line followed by its hookup, montage, sync values and first frame,
// each on an indented line.
void PrintChunk(QTextStream& out, qsizetype index, const CChunk& c)
{
    out << "chunk " << index << ": " << Time(c.m_timeStart) << " to " << Time(c.m_timeEnd)
        << ", length " << c.m_nLength << " (margin " << c.m_nLeftMargin << "), "
        << Number(c.m_dSamplingRate) << " Hz, " << c.m_nBytesPerSample << " bytes a frame"
        << (c.m_b32Bit ? " (32-bit)" : "") << ", offset " << c.m_nFileOffset << ", high-pass "
        << Number(c.m_dHighPass) << " Hz, ticks " << c.m_nLegacyStart << ".." << c.m_nLegacyEnd
        << "\n";
    const CHookup& h = c.m_hookup;
    QStringList electrodes;
    // Goes through the whole hookup, so electrodes beyond ActiveSize are named as well.
    for (qsizetype i = 0; i < h.GetSize(); ++i)
        electrodes << h.GetAt(i)->GetLabel();
    out << "  hookup " << Quoted(h.m_strName) << ", " << h.ActiveSize << " of " << h.GetSize()
        << " in use: " << electrodes.join(QStringLiteral(", ")) << "\n";
    QStringList traces;
    for (int i = 0; i < h.m_montage.GetTraceCount(); ++i)
        traces << h.m_montage.TraceAt(i)->GetDisplayName();
    out << "  montage " << Quoted(h.m_montage.m_strName) << ": "
        << traces.join(QStringLiteral(", ")) << "; " << h.m_montage.m_pseudoEls.GetSize()
        << " pseudo-electrodes\n";
    QStringList sync;
    for (float v : c.m_syncValues)
        sync << Number(v);
    out << "  sync: " << sync.join(QLatin1Char(' ')) << "\n";
    out << "  first frame: " << FirstFrame(c) << "\n";
}

} // namespace

// Loads the whole record into content first and prints afterwards, so a failed load prints no
// partial record, only its warnings and the error. Returns 1 both when Load returns false and when
// it throws.
int DumpLegacyFile(const QString& path)
{
    CLegacyReadOptions options;
    options.m_bQuiet = true;
    // Declared outside the try block so that the handler can still print the warnings gathered
    // before the exception.
    CLegacyContent content;
    QTextStream out(stdout);
    try {
        if (!CLegacyFileReader(options).Load(path, content)) {
            std::fprintf(stderr, "vmtool dump: %s is no compound file\n", qPrintable(path));
            return 1;
        }
    } catch (const CException& e) {
        for (const QString& warning : content.m_warnings)
            out << "warning: " << warning << "\n";
        // The stream keeps its own buffer; without the flush the error on standard error could
        // come out ahead of the warnings that explain it.
        out.flush();
        std::fprintf(stderr, "vmtool dump: %s\n", qPrintable(e.GetErrorMessage()));
        return 1;
    }

    out << "file: " << path << "\n";
    // The two shapes keep their schema number in different fields, so the shape decides which one
    // is printed.
    if (content.m_shape == CLegacyContent::Shape::SingleStream)
        out << "shape: single stream, schema " << content.m_nContentsSchema << "\n";
    else
        out << "shape: per chunk, schema " << content.m_nLegacySchema << "\n";
    out << "record start: " << Time(content.m_recordStart) << "\n";
    if (!content.m_strProgInfo.isEmpty())
        out << "program: " << Quoted(content.m_strProgInfo) << "\n";
    out << "chunks: " << content.m_chunks.GetSize() << ", " << content.GetTotalFrames()
        << " frames\n";
    for (qsizetype i = 0; i < content.m_chunks.GetSize(); ++i)
        PrintChunk(out, i, *content.m_chunks[i]);
    out << "events: " << content.m_events.GetSize() << "\n";
    for (qsizetype i = 0; i < content.m_events.GetSize(); ++i) {
        const CVmEvent& e = *content.m_events[i];
        out << "  " << Time(e.m_time) << " group " << e.m_nStateGroup << " value "
            << e.m_nStateValue << " " << Quoted(e.m_strLabel);
        if (!e.m_strComment.isEmpty())
            out << " comment " << Quoted(e.m_strComment);
        out << "\n";
    }
    out << "intervals: " << content.m_intervals.GetSize() << "\n";
    for (qsizetype i = 0; i < content.m_intervals.GetSize(); ++i) {
        const ARange& r = *content.m_intervals[i];
        out << "  " << Quoted(r.m_strName) << ": " << r.GetSize() << " ranges";
        // Begin and end are asked for only when there is at least one range to take them from.
        if (!r.IsEmpty())
            out << ", " << Time(r.GetBegin()) << " to " << Time(r.GetEnd());
        out << "\n";
    }
    const CFileSummary& s = content.m_summary;
    out << "patient: " << Quoted(s.m_strFamily) << " " << Quoted(s.m_strFirst) << " "
        << Quoted(s.m_strSecond) << ", id " << Quoted(s.m_strID) << ", born " << s.m_nDay << "."
        << s.m_nMonth << "." << s.m_nYear << ", sex " << s.m_nSex << ", left-handed "
        << s.m_nLeftHanded << ", summary " << Quoted(s.m_strSummary) << "\n";
    // The view settings are optional; when the record has none, the line is left out altogether.
    if (const auto& v = content.m_view)
        out << "view: start point " << v->m_nStartPoint << ", speed " << v->m_nSpeed
            << " mm/s, sensitivity " << Number(v->m_dYScale) << ", low-pass "
            << Number(v->m_dLoPass) << " Hz, high-pass " << Number(v->m_dHiPass)
            << " Hz, hidden " << v->m_bHidden << ", synchro " << v->m_bSynchro << ", labels "
            << v->m_bLabels << "\n";
    out << "video segments: " << content.m_segments.GetSize();
    if (content.m_nLostSegments > 0)
        out << " (" << content.m_nLostSegments << " lost)";
    out << "\n";
    for (qsizetype i = 0; i < content.m_segments.GetSize(); ++i) {
        // The used part prints as start and length, not as a sum: "100+250" means 250 from
        // position 100.
        const CVideoSegment& v = *content.m_segments[i];
        out << "  " << v.m_index << ": " << Time(v.m_begin) << " to " << Time(v.m_end)
            << ", camera " << v.m_camera_number << ", body version " << v.m_version
            << ", used " << v.m_ref_start << "+" << v.m_ref_length << ", file "
            << Quoted(v.m_avi) << "\n";
    }
    if (content.m_bEmbeddedItemDropped)
        out << "embedded object: left out\n";
    // After a successful load the warnings come last; after a failed one the handler above has
    // already printed them and returned.
    for (const QString& warning : content.m_warnings)
        out << "warning: " << warning << "\n";
    return 0;
}
