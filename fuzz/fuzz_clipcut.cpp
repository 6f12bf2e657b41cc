// Damaged segment streams through the lossless cut and the stream
// description: any bytes, or the writer's file cut short and with bits
// flipped, with any start and length, are cut or refused, never with a
// crash, a hang or a read past the input.

#include "core/xml/CXmlNode.h"
#include "fuzz/FuzzMediaSeed.h"
#include "model/CVideoSegment.h"
#include "playback/MediaClipCutter.h"
#include "playback/MediaProfileDump.h"
#include "storage/CFileRangeStream.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QByteArray seed = [] {
        av_log_set_level(AV_LOG_QUIET);
        return MakeMediaSeed();
    }();
    if (size < 3)
        return 0;
    // The last two bytes choose the segment's start and length, in 50 ms
    // steps up to beyond the seed's second.
    const LONGLONG start = LONGLONG(data[size - 1] % 32) * 500000;
    const LONGLONG length = LONGLONG(data[size - 2] % 32) * 500000;
    const QByteArray bytes = FuzzedMedia(seed, data, size - 2);
    const QString in = ScratchFolder() + QStringLiteral("/in.wmv");
    const QString out = ScratchFolder() + QStringLiteral("/out.wmv");
    WriteScratch(in, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));

    CFileRangeStream stream;
    if (stream.Open(in, 0, 0) != 0)
        return 0;
    const CRefPtr<CXmlNode> root(new CXmlNode);
    DumpWMProfile(stream, root.get());
    const CRefPtr<CVideoSegment> segment(new CVideoSegment);
    segment->m_ref_start = start;
    segment->m_ref_length = length;
    segment->m_frame_times = {0, 400000, 800000, 5000000, 9600000};
    MediaClipCutter cutter;
    cutter.ClipCut(stream, out, *segment);
    cutter.GetStreamDuration(stream);
    return 0;
}
