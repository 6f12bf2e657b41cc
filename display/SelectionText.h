#pragma once
// The samples under a selection as text, the form the clipboard and a
// ".txt" copy take: per block of frames a line "Time <time>, Fs = <rate>",
// a line of trace names each followed by a TAB, then per frame each
// trace's value "%f" and a TAB, CR LF after each line, and CR LF after the
// block. A block is what one pair of the selection covers of one chunk.
//
// The text is produced in pieces of a bounded number of frames and handed
// to a sink, so that a day-long selection never lives in memory whole.

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <vector>

class CEegDisplay;
class CSampleRangeList;

struct SelectionBlock {
    int cache = 0;           // the display's sample cache
    std::int64_t first = 0;  // its first frame
    std::int64_t count = 0;  // frames, at least 1
};

class SelectionText
{
public:
    /// Frames read and formatted at a time.
    static constexpr int kPieceFrames = 2000;

    /// The blocks under \a selection (record pixels; merged first), at the
    /// display's pixels per second, pair by pair and chunk by chunk.
    static std::vector<SelectionBlock> Blocks(const CEegDisplay& display, const CSampleRangeList& selection);
    /// Bytes the text of \a blocks takes at least: every value written as
    /// "0.000000".
    static std::int64_t MinimumSize(const CEegDisplay& display, const std::vector<SelectionBlock>& blocks);

    /// Returns false to stop: a write failed or the user cancelled.
    using Sink = std::function<bool(const QByteArray& piece, std::int64_t framesDone)>;
    /// Writes the text of \a blocks to \a sink piece by piece; names and
    /// times in UTF-8 when \a utf8, else in the 8-bit code page of files,
    /// or, when a trace name has no place in it, in UTF-8 after a byte-order
    /// mark. False when the sink stopped it.
    static bool Write(CEegDisplay& display, const std::vector<SelectionBlock>& blocks, bool utf8,
                      const Sink& sink);
    /// The whole text of \a selection in UTF-8.
    static QByteArray ToText(CEegDisplay& display, const CSampleRangeList& selection);
};
