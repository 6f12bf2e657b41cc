#pragma once
// The model A amplifier's memory: 328 bytes that hold its record twice
// (copies at 16 and 148), or, in older amplifiers, a 112-byte record with
// a 16-bit sum (copies at 16 and 144). Which copy counts, the default
// records of each series and channel count, and the channel names each
// record type and count stand for.

#include "acquisition/CDrvChannel.h"
#include "acquisition/amplifier/CEepromRecord.h"

#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ModelAEeprom {

constexpr int kImageSize = 328;
constexpr int kFirstCopy = 16;
constexpr int kSecondCopy = 148;
constexpr int kOldSecondCopy = 144;
/// What an all-zero copy is taken to hold in its first four bytes, so that
/// it fails its check.
constexpr std::int32_t kZeroMarker = -2006;

using Image = std::array<std::uint8_t, kImageSize>;

/// The copy the record was taken from.
enum class Source { First, Second, OldFirst, OldSecond, None };

/// Picks the record of \a image: a good copy 1 (equal to copy 2, or alone
/// good), else a good copy 2, else the older layout's copies by their sums
/// (converted to the current layout, its CRC sealed). None: \a record is
/// left as it was.
Source SelectRecord(const Image& image, CEepromRecord& record);

/// The default record of \a series (1 model A, 2 model A2) with \a count
/// channels; false, and \a record untouched, for a count the series does
/// not have.
bool InitRecord(int series, int count, CEepromRecord& record);

/// The channel names of a record of \a type with \a count channels, in slot
/// order, the two reference electrodes last; none for an unknown pair.
std::optional<QStringList> ChannelNames(int type, int count);

/// The channels of \a record: one per slot that is not empty, named from
/// \a names in order (slots beyond the names are left out).
std::vector<CDrvChannel> Channels(const CEepromRecord& record, const QStringList& names);

/// A zeroed image with \a record, its CRC sealed, in both copies.
Image Build(CEepromRecord record);

} // namespace ModelAEeprom
