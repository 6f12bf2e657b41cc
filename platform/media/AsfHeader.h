#pragma once
// What an ASF file's header says of the file as a whole: where its data
// packets lie and what its writer stated about them. A writer states the
// file's size, packet count and durations when it finishes the file; one
// that was killed leaves them as it began (0). Read from the header's bytes
// alone, without a demuxer, so that it costs one read of the file's start.

#include <QtGlobal>

class MediaInput;

struct AsfHeader
{
    qint64 dataStart = 0;      // the first data packet
    qint64 dataEnd = 0;        // after the last one, as stated; 0 when not stated
    quint32 packetSize = 0;    // every packet's; 0 for packets of varying size
    quint64 fileSize = 0;      // as stated
    quint64 packetCount = 0;   // as stated
    quint64 playDuration = 0;  // 100 ns units, with the preroll
    quint64 sendDuration = 0;  // 100 ns units
    quint64 prerollMs = 0;
    bool broadcast = false;    // the writer stated none of the above

    /// Whether its writer finished the file of \a inputSize bytes: the
    /// header states that size, its packets and a duration.
    bool IsFinished(qint64 inputSize) const;
};

/// Reads the header at the start of \a input; false for input that is no
/// ASF file or whose header is damaged.
bool ReadAsfHeader(MediaInput& input, AsfHeader& header);
