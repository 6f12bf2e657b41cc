// vmtool dump FILE.tarvik_eeg: what a record container holds: its blocks,
// the save history, the chunks, events, intervals, montages and video
// segments of the block it opens with.

#include "tools/vmtool/Commands.h"

#include "core/text/TextFormat.h"
#include "platform/CFile.h"
#include "storage/CVmDoc.h"
#include "storage/ContainerFormat.h"

#include <cstdio>

namespace {

// Returns UTF-8 bytes rather than a QString, so callers can pass constData() straight to printf;
// the temporary lives until the end of that call's statement.
QByteArray TimeText(const COleDateTime& t)
{
    return (t.Format(QStringLiteral("%Y-%m-%d ")) + FormatTimeHMS(t, 3)).toUtf8();
}

QByteArray Quoted(const QString& text)
{
    return '"' + text.toUtf8() + '"';
}

// Lists the content blocks found in the file and marks the one that the end of the file leads to.
// The two lookups are separate, so a file without a usable trailer still gets its blocks listed,
// only with no mark. File errors are left to the caller to catch.
void PrintBlocks(CFile& file)
{
    const std::vector<container::ContentBlock> blocks = container::FindContentBlocks(file);
    // Has a meaning only when BlockStartBefore returns true, which is why the mark below tests
    // trailer first.
    ULONGLONG current = 0;
    const bool trailer = container::BlockStartBefore(file, file.GetLength(), &current);
    std::printf("size: %llu bytes\n", static_cast<unsigned long long>(file.GetLength()));
    std::printf("blocks: %zu\n", blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        // The mark needs both ends to agree: the block starts where the trailer points and ends
        // exactly at the end of the file. In a file of 5000 bytes, a block that ends at 4000 is
        // not marked.
        const container::ContentBlock& b = blocks[i];
        std::printf("  block %zu: offset %llu, image %lld bytes, end %llu%s\n", i,
                    static_cast<unsigned long long>(b.start), static_cast<long long>(b.imageSize),
                    static_cast<unsigned long long>(b.end()),
                    trailer && b.start == current && b.end() == file.GetLength() ? " (current)"
                                                                               : "");
    }
}

// Prints the loaded document section by section, each with its count first, so an empty list still
// leaves a line with 0. It only reads the document, which has to be loaded already.
void PrintDocument(const CVmDoc& doc)
{
    std::printf("schema: %u\n", unsigned(doc.m_nSchema));
    std::printf("program: %s\n", Quoted(doc.m_strProgInfo).constData());
    std::printf("record start: %s\n", TimeText(doc.m_StartTime).constData());

    std::printf("save history: %lld, current %d\n",
                static_cast<long long>(doc.m_SaveHistory.GetSize()), doc.m_nHistoryIndex);
    for (qsizetype i = 0; i < doc.m_SaveHistory.GetSize(); ++i) {
        // Entries are numbered from 0, their position in the list.
        const CVmDocSaveHistoryItem* item = doc.m_SaveHistory[i];
        std::printf("  #%lld %s kind %d parent %d offset %lld\n", static_cast<long long>(i),
                    TimeText(item->m_Date).constData(), item->m_nKind, item->m_nParentIndex,
                    static_cast<long long>(item->m_nOffset));
    }

    std::printf("chunks: %lld\n", static_cast<long long>(doc.m_Chunks.GetSize()));
    for (qsizetype i = 0; i < doc.m_Chunks.GetSize(); ++i) {
        // The pre-trigger frames are shown beside the frame count, not added to it, and the sync
        // marks are only counted here, where the legacy dump prints their values.
        const CChunk* c = doc.m_Chunks[i];
        std::printf("  #%lld %s - %s, %g Hz, %d channels, %lld frames (+%d pre-trigger), "
                    "%d-bit, offset %lld, sync marks %zu, file %s\n",
                    static_cast<long long>(i), TimeText(c->m_timeStart).constData(),
                    TimeText(c->m_timeEnd).constData(), c->m_dSamplingRate,
                    c->GetChannelCount(), static_cast<long long>(c->GetSampleCount()),
                    c->m_nLeftMargin, c->m_b32Bit ? 32 : 16,
                    static_cast<long long>(c->m_nFileOffset), c->m_syncValues.size(),
                    c->m_strFileName.toUtf8().constData());
    }

    std::printf("events: %lld\n", static_cast<long long>(doc.m_Events.GetSize()));
    for (qsizetype i = 0; i < doc.m_Events.GetSize(); ++i) {
        const CVmEvent* e = doc.m_Events[i];
        std::printf("  %s %s group %d value %d\n", TimeText(e->m_time).constData(),
                    Quoted(e->GetText()).constData(), e->m_nStateGroup, e->m_nStateValue);
    }

    std::printf("intervals: %lld\n", static_cast<long long>(doc.m_Intervals.GetSize()));
    for (qsizetype i = 0; i < doc.m_Intervals.GetSize(); ++i) {
        // An interval is a named set of time ranges; one without ranges prints its name and 0 and
        // skips the inner loop.
        const ARange* r = doc.m_Intervals[i];
        std::printf("  %s: %lld ranges\n", Quoted(r->m_strName).constData(),
                    static_cast<long long>(r->GetSize()));
        for (qsizetype k = 0; k < r->GetSize(); ++k)
            std::printf("    %s - %s\n", TimeText(r->GetAt(k)->m_begin).constData(),
                        TimeText(r->GetAt(k)->m_end).constData());
    }

    std::printf("montages: %lld, current %d\n", static_cast<long long>(doc.m_Montages.GetSize()),
                doc.m_nCurMontage);
    for (qsizetype i = 0; i < doc.m_Montages.GetSize(); ++i)
        std::printf("  %s: %d traces\n", Quoted(doc.m_Montages[i]->m_strName).constData(),
                    doc.m_Montages[i]->GetTraceCount());

    std::printf("video segments: %lld\n", static_cast<long long>(doc.m_Videos.GetSize()));
    for (qsizetype i = 0; i < doc.m_Videos.GetSize(); ++i) {
        // Offset and size are those of the segment's stream, and the file name is printed without
        // quotes.
        const CVideoSegment* v = doc.m_Videos[i];
        std::printf("  camera %d %s - %s, offset %llu, size %llu, file %s\n", v->m_camera_number,
                    TimeText(v->m_begin).constData(), TimeText(v->m_end).constData(),
                    static_cast<unsigned long long>(v->m_stream_offset),
                    static_cast<unsigned long long>(v->m_stream_size),
                    v->m_avi.toUtf8().constData());
    }
}

} // namespace

// Looks at the file twice: first at its raw blocks, then through CVmDoc as a loaded record. The
// block list comes first so that it is there to see even when no block loads. Returns 1 if either
// step fails.
int DumpContainer(const QString& path)
{
    {
        // Lives only in this inner scope, so this file object is gone before the document opens
        // the same path.
        CFile file;
        CFileException error;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone, &error)) {
            std::fprintf(stderr, "vmtool dump: %s\n", error.GetErrorMessage().toUtf8().constData());
            return 1;
        }
        std::printf("container: %s\n", path.toUtf8().constData());
        // A read error while scanning ends the command here, without trying to load the document.
        try {
            PrintBlocks(file);
        } catch (const CFileException& e) {
            std::fprintf(stderr, "vmtool dump: %s\n", e.GetErrorMessage().toUtf8().constData());
            return 1;
        }
    }
    CVmDoc doc;
    // By default the document chooses which block to open; the dump names no offset and describes
    // whatever was loaded.
    if (!doc.OpenContainer(path)) {
        std::fprintf(stderr, "vmtool dump: no block of %s loads\n", path.toUtf8().constData());
        return 1;
    }
    PrintDocument(doc);
    return 0;
}
