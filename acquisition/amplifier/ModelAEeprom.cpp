/*
 * Chooses the valid record in a model A memory image and turns it into named channels, and also
 * builds default records and whole images. SelectRecord tries the current layout's copies before
 * the older one's and converts an older record through FromOldLayout, which borrows missing scales
 * from InitRecord. ChannelNames and Channels then work as a pair: the first gives the names in
 * slot order, the second hands them out to the slots in use. Build goes the other way, from a
 * record to an image.
 */
#include "acquisition/amplifier/ModelAEeprom.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace ModelAEeprom {

namespace {

// The names are one string split at single spaces, so it must hold exactly count of them;
// ChannelNames appends A1 and A2 itself.
struct NameTable {
    int type;
    int count;
    const char* names;
};

// Slot order; the references A1 and A2 close every list.
constexpr NameTable kNames[] = {
    {2, 10, "Fp1 F3 C3 P3 O1 Fp2 F4 C4 P4 O2"},
    {2, 12, "Fp1 F3 C3 P3 O1 X1 Fp2 F4 C4 P4 O2 X2"},
    {2, 15, "T3 F7 O1 P3 C3 F3 Fp1 O2 P4 C4 F4 Fp2 T4 F8 ECG"},
    {2, 17, "T5 T3 F7 O1 P3 C3 F3 Fp1 O2 P4 C4 F4 Fp2 T6 T4 F8 ECG"},
    {2, 20, "T5 T3 F7 O1 P3 C3 F3 Fp1 Pz Cz Fz O2 P4 C4 F4 Fp2 T6 T4 F8 ECG"},
    {1, 8, "O2 P4 C4 F4 O1 P3 C3 F3"},
    {1, 10, "Fp1 F3 C3 P3 O1 Fp2 F4 C4 P4 O2"},
    {1, 16, "T6 T4 F8 O2 P4 C4 F4 Fp2 O1 P3 C3 F3 Fp1 T5 T3 F7"},
    {1, 20, "T6 T4 F8 O2 P4 C4 F4 Fp2 O1 P3 C3 F3 Fp1 T5 T3 F7 Pz Cz Fz ECG"},
};

// A default record: positions as 0xXY bytes, the channels' first, then
// A1's and A2's.
struct Layout {
    int series;
    int count;
    std::initializer_list<std::uint8_t> places;
};

// Each list holds count + 2 places, because InitRecord reads the references' places at
// places[count] and places[count + 1]. A shorter list would be read past its end.
const Layout kLayouts[] = {
    {2, 10, {0x10, 0x11, 0x12, 0x13, 0x14, 0x20, 0x21, 0x22, 0x23, 0x24, 0x05, 0x35}},
    {2, 12, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x05, 0x35}},
    {2, 15, {0x12, 0x11, 0x24, 0x23, 0x22, 0x21, 0x20, 0x34, 0x33, 0x32, 0x31, 0x30, 0x42, 0x41, 0x05, 0x02, 0x52}},
    {2, 17, {0x13, 0x12, 0x11, 0x24, 0x23, 0x22, 0x21, 0x20, 0x34, 0x33, 0x32, 0x31, 0x30, 0x43, 0x42, 0x41, 0x05,
             0x02, 0x52}},
    {2, 20, {0x13, 0x12, 0x11, 0x24, 0x23, 0x22, 0x21, 0x20, 0x33, 0x32, 0x31, 0x44, 0x43, 0x42, 0x41, 0x40, 0x53,
             0x52, 0x51, 0x05, 0x02, 0x62}},
    {1, 8, {0x23, 0x22, 0x21, 0x20, 0x13, 0x12, 0x11, 0x10, 0x03, 0x33}},
    {1, 10, {0x10, 0x11, 0x12, 0x13, 0x14, 0x20, 0x21, 0x22, 0x23, 0x24, 0x05, 0x35}},
    {1, 16, {0x33, 0x32, 0x31, 0x24, 0x23, 0x22, 0x21, 0x20, 0x14, 0x13, 0x12, 0x11, 0x10, 0x03, 0x02, 0x01, 0x05,
             0x35}},
    {1, 20, {0x53, 0x52, 0x51, 0x44, 0x43, 0x42, 0x41, 0x40, 0x24, 0x23, 0x22, 0x21, 0x20, 0x13, 0x12, 0x11, 0x33,
             0x32, 0x31, 0x05, 0x02, 0x62}},
};

constexpr int kOldFirstSlot = 16;
constexpr int kOldFlags = 104;
// The references sit in slots 20 and 21 whatever the channel count, which leaves a gap after the
// channels of a smaller record.
constexpr int kReferenceSlot = 20;

bool AllZero(const std::uint8_t* bytes, int size)
{
    return std::all_of(bytes, bytes + size, [](std::uint8_t b) { return b == 0; });
}

// A copy of \a size bytes at \a offset; an all-zero one holds the marker.
std::array<std::uint8_t, CEepromRecord::kSize> Copy(const Image& image, int offset, int size)
{
    // The buffer has the full record size even for the shorter older layout; the bytes after size
    // stay zero.
    std::array<std::uint8_t, CEepromRecord::kSize> bytes{};
    std::memcpy(bytes.data(), image.data() + offset, size_t(size));
    if (AllZero(bytes.data(), size))
        std::memcpy(bytes.data(), &kZeroMarker, sizeof kZeroMarker);
    return bytes;
}

// Rebuilds an older record field by field in the current layout. The caller has already checked
// the older sum; nothing is validated here.
CEepromRecord FromOldLayout(const std::uint8_t* old)
{
    CEepromRecord record;
    // The low byte comes first: bytes 0x34, 0x12 give 0x1234.
    const auto word = [old](int at) { return std::uint16_t(old[at] | (old[at + 1] << 8)); };
    const auto real = [old](int at) {
        float value = 0.0f;
        std::memcpy(&value, old + at, sizeof value);
        return value;
    };
    // The older record has no scales of its own for the other channels and
    // the reference: those of its series' defaults stand in.
    CEepromRecord defaults;
    // For an unknown pair of type and channel count InitRecord fails, and the two scales stay as a
    // new CEepromRecord has them.
    if (InitRecord(word(0), word(4), defaults)) {
        record.SetOtherScale(defaults.GetOtherScale());
        record.SetReferenceImpedanceScale(defaults.GetReferenceImpedanceScale());
    }
    record.SetType(word(0));
    record.SetSerial(word(2));
    record.SetChannelCount(word(4));
    record.SetAdcToUv(real(8));
    record.SetAdcToKohm(real(12));
    // The slots keep their 4-byte form and only move, from offset 16 in the older record to offset
    // 14 in the current one.
    std::memcpy(record.m_bytes.data() + 14, old + kOldFirstSlot, 4 * CEepromRecord::kSlots);
    std::int32_t flags = 0;
    std::memcpy(&flags, old + kOldFlags, sizeof flags);
    record.SetFlags(flags);
    // Sealed after the last change, so that the CRC matches the finished bytes.
    record.UpdateCrc();
    return record;
}

} // namespace

Source SelectRecord(const Image& image, CEepromRecord& record)
{
    CEepromRecord first, second;
    first.m_bytes = Copy(image, kFirstCopy, CEepromRecord::kSize);
    second.m_bytes = Copy(image, kSecondCopy, CEepromRecord::kSize);
    if (first.IsCrcValid()) {
        // Equal copies or a lone good first one: the first either way.
        record = first;
        return Source::First;
    }
    if (second.IsCrcValid()) {
        record = second;
        return Source::Second;
    }
    // The first copy starts at 16 in both layouts, but the second at 144 instead of 148, so the
    // older copies are cut out of the image anew with their own offset and size.
    const auto oldFirst = Copy(image, kFirstCopy, CEepromRecord::kOldSize);
    const auto oldSecond = Copy(image, kOldSecondCopy, CEepromRecord::kOldSize);
    if (CEepromRecord::IsOldLayoutValid(oldFirst.data())) {
        record = FromOldLayout(oldFirst.data());
        return Source::OldFirst;
    }
    if (CEepromRecord::IsOldLayoutValid(oldSecond.data())) {
        record = FromOldLayout(oldSecond.data());
        return Source::OldSecond;
    }
    return Source::None;
}

// Looks up the places by series and count, then sets the scales and fills the slots in a fresh
// record, which replaces the caller's only when complete.
bool InitRecord(int series, int count, CEepromRecord& record)
{
    const auto layout = std::find_if(std::begin(kLayouts), std::end(kLayouts),
                                     [&](const Layout& l) { return l.series == series && l.count == count; });
    if (layout == std::end(kLayouts))
        return false;
    CEepromRecord made;
    made.SetType(std::uint16_t(series));
    made.SetSerial(0);
    made.SetChannelCount(std::uint16_t(count));
    if (series == 2) {
        const bool large = count > 12;
        made.SetAdcToUv(large ? 0.14399612f : 0.14785649f);
        made.SetAdcToKohm(large ? 0.0063432199f : 0.0084188087f);
        made.SetOtherScale(0.14399612f);
        made.SetReferenceImpedanceScale(0.0063432199f);
    } else {
        made.SetAdcToUv(count == 10 ? 0.12863395f : 0.12183824f);
        made.SetAdcToKohm(count == 10 ? 0.024f : 0.016f);
        made.SetOtherScale(4.4190764f);
        made.SetReferenceImpedanceScale(0.54415822f);
    }
    // The ECG input, where the series has one, is the last channel.
    const bool ecg = series == 2 ? count >= 15 : count == 20;
    const std::uint8_t* places = layout->places.begin();
    for (int i = 0; i < CEepromRecord::kSlots; ++i) {
        // Slots between the last channel and slot 20 match neither branch below: they keep the
        // type of a new Slot and get position 0, 0.
        CEepromRecord::Slot slot;
        std::uint8_t place = 0;
        if (i < count) {
            slot.type = ecg && i == count - 1 ? CEepromRecord::kOptional : CEepromRecord::kRegular;
            place = places[i];
        } else if (i >= kReferenceSlot) {
            slot.type = CEepromRecord::kReference;
            // With 10 channels slot 20 takes places[10] and slot 21 takes places[11], for example
            // 0x05 and 0x35.
            place = places[count + i - kReferenceSlot];
        }
        // The high nibble is x and the low one y: 0x24 becomes x 2, y 4.
        slot.x = std::uint8_t(place >> 4);
        slot.y = std::uint8_t(place & 0x0F);
        made.SetSlot(i, slot);
    }
    made.UpdateCrc();
    record = made;
    return true;
}

// Both type and count must match, since the same count has different orders: 20 channels of type 1
// start with T6, those of type 2 with T5.
std::optional<QStringList> ChannelNames(int type, int count)
{
    for (const NameTable& table : kNames) {
        if (table.type == type && table.count == count) {
            QStringList names = QString::fromLatin1(table.names).split(u' ');
            names << QStringLiteral("A1") << QStringLiteral("A2");
            return names;
        }
    }
    return std::nullopt;
}

// Names are handed out by the number of channels made so far, not by slot number, so an empty slot
// uses up no name. With 10 channels and slots 10 to 19 empty, slot 20 takes the eleventh name, A1.
std::vector<CDrvChannel> Channels(const CEepromRecord& record, const QStringList& names)
{
    std::vector<CDrvChannel> channels;
    for (int i = 0; i < CEepromRecord::kSlots && channels.size() < size_t(names.size()); ++i) {
        const CEepromRecord::Slot slot = record.GetSlot(i);
        if (slot.type == CEepromRecord::kEmpty)
            continue;
        CDrvChannel channel;
        channel.type = slot.type;
        channel.x = slot.x;
        channel.y = slot.y;
        channel.gainTrim = slot.gainTrim;
        channel.auxTrim = slot.auxTrim;
        channel.name = names[qsizetype(channels.size())];
        channels.push_back(channel);
    }
    return channels;
}

// The record comes by value, so sealing its CRC here does not touch the caller's.
Image Build(CEepromRecord record)
{
    record.UpdateCrc();
    Image image{};
    std::memcpy(image.data() + kFirstCopy, record.m_bytes.data(), CEepromRecord::kSize);
    std::memcpy(image.data() + kSecondCopy, record.m_bytes.data(), CEepromRecord::kSize);
    return image;
}

} // namespace ModelAEeprom
