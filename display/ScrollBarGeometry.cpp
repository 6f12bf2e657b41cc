/*
 * Computes where the parts of a horizontal scroll bar lie and converts between positions and
 * pixels. The track is what the two arrows leave, and the thumb is placed in it by page size and
 * position; the paging areas and the drag conversion are derived from those same two rectangles,
 * so they agree with each other.
 */
#include "display/ScrollBarGeometry.h"

#include <algorithm>
#include <cstdint>

namespace ScrollBarGeometry {

namespace {

CRect TrackRect(const CRect& client, int arrow)
{
    const int left = client.left + arrow;
    // In a bar too narrow for both arrows the track gets zero width instead of a negative one.
    return CRect(left, client.top, std::max(client.right - arrow, left), client.bottom);
}

CRect ThumbRect(const CRect& client, int arrow, const CScrollInfo& info)
{
    const CRect track = TrackRect(client, arrow);
    const std::int64_t range = std::int64_t(info.nMax) - info.nMin;
    const std::int64_t free = range - info.nPage;
    // With nothing to scroll the thumb fills the whole track.
    if (range <= 0 || free <= 0)
        return track;
    const std::int64_t width = track.Width();
    // On a 400-pixel track with range 32000, a page of 800 gives 10 pixels; a page of 320 would
    // give 4 and is raised to 8 with a 16-pixel arrow. The track's width is the upper limit.
    const std::int64_t length =
        std::min<std::int64_t>(std::max<std::int64_t>(width * info.nPage / range, arrow / 2), width);
    const std::int64_t position = std::clamp<std::int64_t>(std::int64_t(info.nPos) - info.nMin, 0, free);
    // Scaled over the free part of the range, so the thumb touches the track's right end at the
    // last reachable position.
    const int left = track.left + int((width - length) * position / free);
    return CRect(left, client.top, left + int(length), client.bottom);
}

} // namespace

CRect PartRect(int part, const CRect& client, int arrow, const CScrollInfo& info)
{
    switch (part) {
    case LeftArrow:
        return CRect(client.left, client.top, std::min(client.left + arrow, client.right), client.bottom);
    case RightArrow:
        return CRect(std::max(client.right - arrow, client.left), client.top, client.right, client.bottom);
    case Thumb:
        return ThumbRect(client, arrow, info);
    case Track:
        return TrackRect(client, arrow);
    case PageLeft: {
        const CRect track = TrackRect(client, arrow);
        return CRect(track.left, client.top, ThumbRect(client, arrow, info).left, client.bottom);
    }
    case PageRight: {
        const CRect track = TrackRect(client, arrow);
        return CRect(ThumbRect(client, arrow, info).right, client.top, track.right, client.bottom);
    }
    default:
        return CRect();
    }
}

int MarkX(int position, const CRect& client, int arrow, const CScrollInfo& info)
{
    const CRect track = TrackRect(client, arrow);
    const std::int64_t range = std::int64_t(info.nMax) - info.nMin;
    if (range <= 0)
        return track.left;
    // Scaled over the full range, unlike the thumb, and not clamped: a position outside the range
    // falls outside the track.
    return track.left + int(std::int64_t(track.Width()) * (std::int64_t(position) - info.nMin) / range);
}

int DragPosition(int offset, const CRect& client, int arrow, const CScrollInfo& info)
{
    const CRect track = TrackRect(client, arrow);
    const std::int64_t room = track.Width() - ThumbRect(client, arrow, info).Width();
    const std::int64_t free = std::int64_t(info.nMax) - info.nMin - info.nPage;
    if (room <= 0 || free <= 0)
        return info.nMin;
    // The inverse of the thumb's placement: with 390 pixels of room and 31200 free positions, an
    // offset of 195 gives 15600 above the minimum. Offsets beyond the track stop at its ends.
    return info.nMin + int(free * std::clamp<std::int64_t>(offset, 0, room) / room);
}

} // namespace ScrollBarGeometry
