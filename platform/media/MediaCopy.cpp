#include "platform/media/MediaCopy.h"

#include "platform/media/MediaReader.h"
#include "platform/media/MediaWriter.h"

MediaStatus CopyMediaSamples(MediaReader& source, MediaWriter& target)
{
    MediaSample sample;
    MediaStatus status = MediaStatus::ok;
    while ((status = source.GetNextSample(sample)) == MediaStatus::ok) {
        const MediaStatus written = target.WriteSample(sample);
        if (written != MediaStatus::ok && written != MediaStatus::refused)
            return written;
    }
    // What was copied before a read failure is finished all the same.
    const MediaStatus closed = target.Close();
    return status == MediaStatus::end ? closed : status;
}

MediaStatus CopyMediaFile(const QString& from, const QString& to, QString* error)
{
    MediaReader reader;
    MediaStatus status = reader.Open(from);
    if (status == MediaStatus::ok) {
        for (const MediaStreamInfo& info : reader.GetStreams())
            reader.SetStreamDecoded(info.number, false);
        status = reader.SetRange(0, 0);
    }
    if (status != MediaStatus::ok) {
        if (error)
            *error = reader.GetErrorText();
        return status;
    }
    MediaWriter writer;
    writer.SetLog([error](const QString& line) {
        if (error)
            *error = line;
    });
    status = writer.OpenCopy(to, reader, reader.GetAttributes());
    if (status == MediaStatus::ok)
        status = CopyMediaSamples(reader, writer);
    if (status != MediaStatus::ok && error && error->isEmpty())
        *error = reader.GetErrorText().isEmpty() ? writer.GetErrorText() : reader.GetErrorText();
    return status;
}
