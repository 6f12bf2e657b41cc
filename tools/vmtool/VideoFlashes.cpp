// vmtool video flashes FILE.tarvik_eeg: the white pictures of a record's
// video segments (the simulated flash camera lights one at each whole
// second of the application clock) beside the EEG: per white picture
// "flash CAMERA DATE SAMPLE SECOND" (its date by the segment's timing, the
// EEG sample at that date, the sample of the nearest whole second), then
// "flashes N, largest difference D samples, frame F samples". A record
// whose video is tied to the EEG clock keeps every difference within one
// frame.

#include "tools/vmtool/Commands.h"

#include "model/CVideoSegment.h"
#include "platform/media/MediaReader.h"
#include "storage/CVmDoc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The EEG sample of \a date counted over the record's chunks side by side;
// -1 outside every chunk.
long long SampleAt(const CVmDoc& doc, const COleDateTime& date)
{
    long long before = 0;
    for (qsizetype i = 0; i < doc.m_Chunks.GetSize(); ++i) {
        const CChunk& chunk = *doc.m_Chunks[i];
        const long long count = chunk.GetSampleCount();
        const double seconds = (date - chunk.m_timeStart).GetTotalSeconds();
        const long long sample = std::llround(seconds * chunk.m_dSamplingRate);
        if (sample >= 0 && sample < count)
            return before + sample;
        before += count;
    }
    return -1;
}

bool IsWhite(const MediaSample& sample)
{
    const auto* bytes = reinterpret_cast<const uchar*>(sample.data.constData());
    const qsizetype size = sample.data.size();
    if (size < 3)
        return false;
    long long sum = 0;
    int count = 0;
    for (qsizetype at = 0; at < size; at += size / 64 + 1, ++count)
        sum += bytes[at];
    return count > 0 && sum / count > 128;
}

} // namespace

int VideoFlashesCommand(const QStringList& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: vmtool video flashes FILE.tarvik_eeg\n");
        return 2;
    }
    CVmDoc doc;
    doc.m_bQuiet = 1;
    if (!doc.OpenContainer(args[0]) || doc.m_Chunks.GetSize() == 0) {
        std::fprintf(stderr, "vmtool video flashes: cannot open %s as a record\n", qPrintable(args[0]));
        return 1;
    }
    const double rate = doc.m_Chunks[0]->m_dSamplingRate;
    int flashes = 0;
    long long largest = 0;
    double frameSeconds = 0.0;
    for (qsizetype i = 0; i < doc.m_Videos.GetSize(); ++i) {
        CVideoSegment& segment = *doc.m_Videos[i];
        if (FAILED(segment.InitReader()) || !segment.GetReader()) {
            std::fprintf(stderr, "vmtool video flashes: %s does not read\n", qPrintable(segment.m_avi));
            return 1;
        }
        if (segment.m_frame_times.size() > 1)
            frameSeconds = std::max(frameSeconds, double(segment.m_frame_times.back() - segment.m_frame_times.front())
                                                      / double(segment.m_frame_times.size() - 1) / 1e7);
        MediaReader& reader = *segment.GetReader();
        if (segment.m_wAudioStreamNum != 0)
            reader.SetStreamSelected(segment.m_wAudioStreamNum, false);
        MediaStatus status = reader.SetRange(0, 0);
        MediaSample sample;
        while (status == MediaStatus::ok && (status = reader.GetNextSample(sample)) == MediaStatus::ok) {
            if (sample.kind != MediaKind::video || !IsWhite(sample))
                continue;
            const COleDateTime date = segment.SampleTimeToDate(sample);
            const double wholeDays = std::round(date.m_dt * 86400.0) / 86400.0;
            const long long at = SampleAt(doc, date);
            const long long second = SampleAt(doc, COleDateTime(wholeDays));
            if (at < 0 || second < 0)
                continue; // outside the EEG
            ++flashes;
            largest = std::max(largest, std::llabs(at - second));
            std::printf("flash %d %s.%03d %lld %lld\n", segment.m_camera_number,
                        qPrintable(date.Format(QStringLiteral("%H:%M:%S"))), date.GetMillisecond(), at, second);
        }
    }
    std::printf("flashes %d, largest difference %lld samples, frame %lld samples\n", flashes, largest,
                std::llround(frameSeconds * rate));
    return flashes > 0 ? 0 : 1;
}
