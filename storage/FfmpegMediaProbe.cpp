/*
 * Translates the media layer's probe result into storage's own, with failed as the fallback.
 */
#include "storage/FfmpegMediaProbe.h"

#include "platform/media/MediaFileProbe.h"

MediaProbe::Result FfmpegMediaProbe::ProbeMediaFile(const QString& path, LONGLONG& duration,
                                                    double& frameRate)
{
    // Without the :: this name would find the member itself.
    switch (::ProbeMediaFile(path, duration, frameRate)) {
    case MediaProbeResult::ok: return ok;
    case MediaProbeResult::missing: return missing;
    case MediaProbeResult::failed: break;
    }
    return failed;
}
