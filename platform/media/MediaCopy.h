#pragma once
// A stream copy of a whole media file: every video and sound stream's
// compressed samples with their times, durations and key flags, and the
// header attributes, into a new ASF file. It gives a file that a killed
// writer left unfinished its duration and index.

#include "platform/media/MediaTypes.h"

#include <QString>

class MediaReader;
class MediaWriter;

/// Copies what \a source delivers from its current position into \a
/// target, opened with OpenCopy on it; samples the writer refuses (a time
/// not after the last) are left out. Closes \a target, also after a read
/// failure, which it then returns.
MediaStatus CopyMediaSamples(MediaReader& source, MediaWriter& target);

/// Copies the file at \a from into \a to. On failure \a error, when given,
/// says why.
MediaStatus CopyMediaFile(const QString& from, const QString& to, QString* error = nullptr);
