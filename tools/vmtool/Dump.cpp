// vmtool dump FILE: prints what the program reads from a stored file, by
// the file's kind: a chunk file's header and frames, a sync file's records
// in file order, what a record container holds (DumpContainer.cpp), an
// older compound record (DumpLegacy.cpp), or an amplifier configuration
// (DumpRom.cpp).

#include "tools/vmtool/Commands.h"

#include "core/text/TextFormat.h"
#include "model/CEventPtrArr.h"
#include "model/CVideoSegmentArray.h"
#include "platform/compound/CCompoundStorage.h"
#include "storage/CSyncFile.h"
#include "storage/Recorder.h"

#include <QFileInfo>

#include <cstdio>

namespace {

// The raw day number follows the readable time: its tenth decimal is about 9 microseconds, so
// times that look equal to the millisecond can still be told apart.
QString Time(const COleDateTime& t)
{
    return t.Format(QStringLiteral("%Y-%m-%d %H:%M:%S")) + FormatString(".%03d", t.GetMillisecond())
           + FormatString(" (%.10f)", t.m_dt);
}

// Prints header fields only, no samples. A null chunk from ReadChunkHeader is reported and gives
// 1.
int DumpChunk(const QString& path)
{
    const CRefPtr<CChunk> chunk(Recorder::ReadChunkHeader(path));
    if (!chunk) {
        std::fprintf(stderr, "vmtool dump: %s is no readable chunk file (or is still written)\n",
                     qPrintable(path));
        return 1;
    }
    std::printf("device: %s\n", qPrintable(chunk->m_strDeviceInfo));
    std::printf("start: %s\n", qPrintable(Time(chunk->m_timeStart)));
    std::printf("end: %s\n", qPrintable(Time(chunk->m_timeEnd)));
    std::printf("rate: %g Hz\n", chunk->m_dSamplingRate);
    std::printf("high-pass: %g Hz\n", chunk->m_dHighPass);
    std::printf("channels: %d\n", chunk->GetChannelCount());
    QStringList names;
    for (int i = 0; i < chunk->GetChannelCount(); ++i)
        names << chunk->m_hookup.GetAt(i)->m_strName;
    std::printf("names: %s\n", qPrintable(names.join(u' ')));
    std::printf("sample: %s\n", chunk->m_b32Bit ? "int32" : "int16");
    // Despite its name the field holds the size of a whole frame, one sample of every channel.
    std::printf("bytes per frame: %d\n", chunk->m_nBytesPerSample);
    std::printf("data offset: %lld\n", static_cast<long long>(chunk->m_nFileOffset));
    std::printf("pre-trigger frames: %d\n", chunk->m_nLeftMargin);
    std::printf("frames: %lld\n", static_cast<long long>(chunk->GetSampleCount()));
    return 0;
}

// Reads until ReadRecords returns false, printing one line for each successful call, then the
// count and any bytes left over. Returns 1 when the file does not open or a read throws.
int DumpSync(const QString& path)
{
    CSyncFile file;
    // Other programs may keep the file open, for writing too, while it is dumped.
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) {
        std::fprintf(stderr, "vmtool dump: %s does not open\n", qPrintable(path));
        return 1;
    }
    int records = 0;
    try {
        for (;;) {
            // The three lists are made anew on each pass, because the one that is filled tells the
            // kind of the record; entries kept from an earlier pass would make the next record
            // print as the wrong kind.
            std::vector<float> marks;
            CEventPtrArr events;
            CVideoSegmentArray videos;
            if (!file.ReadRecords(marks, events, videos))
                break;
            ++records;
            // Only the first entry of the filled list is printed. A successful read that fills
            // none of them is still counted, and shows as an unknown type word.
            if (!marks.empty())
                std::printf("mark %g\n", double(marks.front()));
            else if (events.GetSize() > 0)
                std::printf("event %s group %d value %d \"%s\" \"%s\"\n",
                            qPrintable(Time(events[0]->m_time)), events[0]->m_nStateGroup,
                            events[0]->m_nStateValue, qPrintable(events[0]->m_strLabel),
                            qPrintable(events[0]->m_strComment));
            else if (videos.GetSize() > 0)
                std::printf("video %s .. %s \"%s\" stream %llu+%llu used %lld+%lld\n",
                            qPrintable(Time(videos[0]->m_begin)), qPrintable(Time(videos[0]->m_end)),
                            qPrintable(videos[0]->m_avi),
                            static_cast<unsigned long long>(videos[0]->m_stream_offset),
                            static_cast<unsigned long long>(videos[0]->m_stream_size), static_cast<long long>(videos[0]->m_ref_start),
                            static_cast<long long>(videos[0]->m_ref_length));
            else
                std::printf("unknown type word\n");
        }
    } catch (const CException& e) {
        // The records printed so far remain on standard output, but the totals below are skipped.
        std::fprintf(stderr, "vmtool dump: %s\n", qPrintable(e.GetErrorMessage()));
        return 1;
    }
    // The distance from where reading stopped to the end of the file: stopping at 96 in a file of
    // 100 bytes reports 4.
    const ULONGLONG rest = file.GetLength() - file.GetPosition();
    std::printf("records: %d\n", records);
    if (rest > 0)
        std::printf("partial record at the end: %llu bytes\n",
                    static_cast<unsigned long long>(rest));
    return 0;
}

} // namespace

// Picks the reader for the file and returns its exit code; 2 is kept for wrong usage, and 1 also
// covers a file of unknown kind.
int DumpCommand(const QStringList& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: vmtool dump FILE\n");
        return 2;
    }
    const QString path = args.front();
    // This test comes before the suffixes, so a compound file goes to the legacy reader whatever
    // its name ends in.
    if (CCompoundStorage::IsCompoundFile(path))
        return DumpLegacyFile(path);
    // Only the part after the last dot counts, in any case: "a.b.CHUNK" is taken as a chunk file.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("chunk"))
        return DumpChunk(path);
    if (suffix == QLatin1String("sync"))
        return DumpSync(path);
    if (suffix == QLatin1String("tarvik_eeg"))
        return DumpContainer(path);
    if (suffix == QLatin1String("rom"))
        return DumpRomFile(path);
    if (suffix == QLatin1String("wmv") || suffix == QLatin1String("asf"))
        return DumpVideoFile(path);
    std::fprintf(stderr, "vmtool dump: %s is no file of a kind this tool reads\n",
                 qPrintable(path));
    return 1;
}
