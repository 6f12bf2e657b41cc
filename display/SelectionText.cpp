/*
 * Turns a pixel selection into tab-separated sample text in two stages. Blocks maps each merged
 * selection pair onto the display's sample caches as runs of frames; Write reads those runs in
 * pieces, formats them and hands each piece to the sink, which can end the work. MinimumSize works
 * from the same blocks without reading a sample, and ToText chains both stages to collect
 * everything in memory. Blocks refer to caches by index, so a block list is good only while the
 * display's caches stay the same.
 */
#include "display/SelectionText.h"

#include "core/text/TextFormat.h"
#include "display/CEegDisplay.h"
#include "model/CSampleRangeList.h"
#include "platform/Cp1251.h"

#include <charconv>
#include <cmath>

// Caches lie end to end on the pixel axis, x0 being the left edge of the current one, so a pair
// that crosses a boundary yields one block per cache. At 100 pixels and 250 frames per second, the
// pair 50 to 150 over a long enough cache at x0 = 0 gives first = 125, last = 375 and a block of
// 250 frames.
std::vector<SelectionBlock> SelectionText::Blocks(const CEegDisplay& display, const CSampleRangeList& selection)
{
    std::vector<SelectionBlock> blocks;
    const double pps = display.GetPixelsPerSecond();
    // The negated test refuses NaN as well as zero and negative scales, ahead of the divisions
    // below.
    if (!(pps > 0))
        return blocks;
    const CSampleRangeList merged(selection);
    for (qsizetype p = 0; p < merged.GetSize(); ++p) {
        const CSampleRange& pair = merged.GetAt(p);
        std::int64_t x0 = 0;
        for (int j = 0; j < display.GetSampleCacheCount(); ++j) {
            const CSampleCache* cache = display.GetSampleCache(j);
            const std::int64_t n = cache->GetSampleCount();
            const double fs = cache->GetSampleRate();
            const std::int64_t w = CEegDisplay::SourceWidth(*cache, pps);
            if (n > 0 && fs > 0 && x0 + w >= pair.m_nBegin) {
                // The double pixels per second of the time axis: the frames
                // copied are the frames drawn under the selection.
                std::int64_t first = std::int64_t(std::floor(double(pair.m_nBegin - x0) / pps * fs));
                std::int64_t last = std::int64_t(std::floor(double(pair.m_nEnd - x0) / pps * fs));
                first = std::max<std::int64_t>(first, 0);
                // The cache starts beyond the pair's end, and the later ones lie further right
                // still.
                if (last < 0)
                    break;
                last = std::min(last, n);
                // Dropping empty runs here keeps each block's count at 1 or more.
                if (last > first)
                    blocks.push_back({j, first, last - first});
            }
            x0 += w;
        }
    }
    return blocks;
}

std::int64_t SelectionText::MinimumSize(const CEegDisplay& display, const std::vector<SelectionBlock>& blocks)
{
    std::int64_t size = 0;
    for (const SelectionBlock& b : blocks) {
        const int traces = std::max(display.GetSampleCache(b.cache)->GetTraceCount(), 1);
        // Eight characters and a TAB per value, then CR LF: 1000 frames of 21 traces give 1000 *
        // 191 = 191000 bytes. Header lines are not counted.
        size += b.count * (std::int64_t(traces) * 9 + 2);
    }
    return size;
}

bool SelectionText::Write(CEegDisplay& display, const std::vector<SelectionBlock>& blocks, bool utf8,
                          const Sink& sink)
{
    const CEegViewParams& params = *display.GetViewParams();
    const CMontage& montage = params.m_Montage;
    const int traces = montage.GetTraceCount();
    QString names;
    for (int t = 0; t < traces; ++t)
        names += montage.GetTrace(t)->GetDisplayName() + u'\t';
    names += QStringLiteral("\r\n");
    // A file is in the code page of files, unless a trace name has no place
    // in it: then the whole file is UTF-8, marked as such at its start.
    QByteArray text;
    // A round trip through the code page shows whether the names survive it. The mark waits in
    // text and leaves with the first piece. encode copies utf8, so it has to be created after this
    // decision.
    if (!utf8 && cp1251::toUnicode(cp1251::fromUnicode(names)) != names) {
        utf8 = true;
        text = QByteArrayLiteral("\xEF\xBB\xBF");
    }
    const auto encode = [utf8](const QString& line) { return utf8 ? line.toUtf8() : cp1251::fromUnicode(line); };

    std::vector<float> samples;
    std::int64_t done = 0;
    char number[64];
    for (const SelectionBlock& block : blocks) {
        CSampleCache* cache = display.GetSampleCache(block.cache);
        // A chunk is read through a cache of its own that keeps no samples
        // behind the piece read: a day-long selection takes no more memory
        // than a minute, and the view's caches stay as they are.
        CFileSampleCache stream;
        // cache may point at this iteration's stream, so it must not outlive the block. A live
        // display, or one without a document, is read through its own cache.
        if (!display.IsLive() && display.GetDocument()) {
            stream.Attach(display.GetDocument(), block.cache);
            stream.SetStreaming();
            cache = &stream;
        }
        const double fs = cache->GetSampleRate();
        const COleDateTime start =
            cache->GetStartTime() + COleDateTimeSpan(double(block.first) / fs / kSecondsPerDay);
        text += encode(QStringLiteral("Time %1, Fs = %2\r\n").arg(start.FormatForUser(), FormatString("%f", fs))
                       + names);
        for (std::int64_t at = 0; at < block.count;) {
            const int n = int(std::min<std::int64_t>(kPieceFrames, block.count - at));
            samples.resize(size_t(n) * size_t(std::max(traces, 1)));
            cache->ReadSamples(params, block.first + at, n, samples.data());
            // Floats need at most 39 digits before the point.
            const int stride = traces;
            for (int f = 0; f < n; ++f) {
                const float* frame = samples.data() + size_t(f) * size_t(stride);
                for (int t = 0; t < stride; ++t) {
                    // to_chars ignores the locale, so the decimal point stays a point. It writes
                    // no terminator, hence the length taken from end.
                    const auto end = std::to_chars(number, number + sizeof number - 1, double(frame[t]),
                                                   std::chars_format::fixed, 6).ptr;
                    text.append(number, end - number);
                    text.append('\t');
                }
                text.append("\r\n", 2);
            }
            at += n;
            done += n;
            if (at == block.count)
                text.append("\r\n", 2);
            // done runs on across blocks, whereas at restarts with each one.
            if (!sink(text, done))
                return false;
            text.clear();
        }
    }
    return true;
}

// This sink accepts every piece, so Write's result can be ignored. Asking for UTF-8 outright also
// keeps the byte-order mark out.
QByteArray SelectionText::ToText(CEegDisplay& display, const CSampleRangeList& selection)
{
    QByteArray all;
    Write(display, Blocks(display, selection), true, [&all](const QByteArray& piece, std::int64_t) {
        all += piece;
        return true;
    });
    return all;
}
