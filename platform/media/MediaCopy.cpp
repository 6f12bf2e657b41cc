/*
 * Copies media by passing samples from a reader to a writer, without decoding when whole files are
 * copied. CopyMediaFile opens both ends and CopyMediaSamples runs the loop and closes the target.
 * A refused sample does not stop the copy but shows in the final status.
 */
#include "platform/media/MediaCopy.h"

#include "platform/media/MediaReader.h"

MediaStatus CopyMediaSamples(MediaReader& source, MediaWriter& target)
{
    MediaSample sample;
    MediaStatus status = MediaStatus::ok;
    while ((status = source.GetNextSample(sample)) == MediaStatus::ok) {
        const MediaStatus written = target.WriteSample(sample);
        // Any other failure ends the copy at once, without the Close below.
        if (written != MediaStatus::ok && written != MediaStatus::refused)
            return written;
    }
    // What was copied before a read failure is finished all the same.
    const MediaStatus closed = target.Close();
    // A read failure outranks whatever Close returned.
    if (status != MediaStatus::end)
        return status;
    return closed == MediaStatus::ok && target.GetSamplesRefused() > 0 ? MediaStatus::refused : closed;
}

QString RefusedSamplesText(const MediaWriter& writer)
{
    const qint64 refused = writer.GetSamplesRefused();
    if (refused == 0)
        return {};
    return QStringLiteral("%1 samples refused (%2 sound, %3 video)")
        .arg(refused)
        .arg(writer.GetSamplesRefused(MediaKind::audio))
        .arg(writer.GetSamplesRefused(MediaKind::video));
}

MediaStatus CopyMediaFile(const QString& from, const QString& to, QString* error,
                          const MediaWriter::LogFunction& log)
{
    MediaReader reader;
    MediaStatus status = reader.Open(from);
    if (status == MediaStatus::ok) {
        // With decoding off, the reader delivers the compressed samples that a stream copy needs.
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
    // Set before OpenCopy so that its lines are logged too. Capturing log by reference holds
    // because the writer does not outlive this call.
    writer.SetLog([&log](const QString& line) {
        if (log)
            log(line);
    });
    status = writer.OpenCopy(to, reader, reader.GetAttributes());
    if (status == MediaStatus::ok)
        status = CopyMediaSamples(reader, writer);
    if (status != MediaStatus::ok && error) {
        if (status == MediaStatus::refused && writer.GetSamplesRefused() > 0)
            *error = RefusedSamplesText(writer) + QStringLiteral("; the copy lacks them");
        else
            *error = reader.GetErrorText().isEmpty() ? writer.GetErrorText() : reader.GetErrorText();
    }
    return status;
}
