#pragma once
// A stream copy of a whole media file: every video and sound stream's
// compressed samples with their times, durations and key flags, and the
// header attributes, into a new ASF file. It gives a file that a killed
// writer left unfinished its duration and index.

#include "platform/media/MediaWriter.h"

#include <QString>

class MediaReader;

/// Copies what \a source delivers from its current position into \a
/// target, opened with OpenCopy on it, and closes \a target, also after a
/// read failure, which it then returns. Samples the writer refuses (a time
/// not after the last of its stream) are left out of the file, which is
/// finished all the same, and make the result refused; the writer logged
/// and counted each.
MediaStatus CopyMediaSamples(MediaReader& source, MediaWriter& target);

/// What \a writer refused, for a message: "N samples refused (S sound, V
/// video)"; empty when it refused none.
QString RefusedSamplesText(const MediaWriter& writer);

/// Copies the file at \a from into \a to: ok only when every sample was
/// copied, refused when the copy lacks samples its writer refused. On
/// failure \a error, when given, says why, with the count of the samples
/// refused. \a log, when given, takes the writer's lines: its failures and
/// each sample it refused.
MediaStatus CopyMediaFile(const QString& from, const QString& to, QString* error = nullptr,
                          const MediaWriter::LogFunction& log = {});
