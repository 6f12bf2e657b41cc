/*
 * Gives typed access to the fixed-size byte image of a record and moves it through an archive with
 * a checksum. The values live in the bytes at fixed offsets, so getters decode and setters encode
 * in place. The setters here leave the checksum alone; storing refreshes it and loading verifies
 * it.
 */
#include "acquisition/amplifier/CEepromRecord.h"

#include "acquisition/amplifier/Crc16.h"
#include "platform/CArchive.h"

#include <QtGlobal>

#include <cstring>

namespace {

constexpr int kFirstSlot = 14;
constexpr int kFlagsOffset = 102;

} // namespace

float CEepromRecord::Float(int offset) const
{
    float value = 0.0f;
    std::memcpy(&value, m_bytes.data() + offset, sizeof value);
    return value;
}

void CEepromRecord::SetFloat(int offset, float value)
{
    std::memcpy(m_bytes.data() + offset, &value, sizeof value);
}

CEepromRecord::Slot CEepromRecord::GetSlot(int i) const
{
    Q_ASSERT(i >= 0 && i < kSlots);
    const std::uint8_t* p = m_bytes.data() + kFirstSlot + 4 * i;
    Slot slot;
    slot.type = p[0];
    // Both coordinates share one byte: 0x3A gives x 3 and y 10.
    slot.x = std::uint8_t(p[1] >> 4);
    slot.y = std::uint8_t(p[1] & 0x0F);
    slot.gainTrim = std::int8_t(p[2]);
    slot.auxTrim = std::int8_t(p[3]);
    return slot;
}

void CEepromRecord::SetSlot(int i, const Slot& slot)
{
    Q_ASSERT(i >= 0 && i < kSlots);
    std::uint8_t* p = m_bytes.data() + kFirstSlot + 4 * i;
    p[0] = slot.type;
    // Only four bits of each coordinate fit, so 17 would be stored as 1.
    p[1] = std::uint8_t(((slot.x & 0x0F) << 4) | (slot.y & 0x0F));
    p[2] = std::uint8_t(slot.gainTrim);
    p[3] = std::uint8_t(slot.auxTrim);
}

std::int32_t CEepromRecord::GetFlags() const
{
    std::int32_t flags = 0;
    // Offset 102 is not a multiple of 4, so the value is copied and not read through an integer
    // pointer.
    std::memcpy(&flags, m_bytes.data() + kFlagsOffset, sizeof flags);
    return flags;
}

void CEepromRecord::SetFlags(std::int32_t flags)
{
    std::memcpy(m_bytes.data() + kFlagsOffset, &flags, sizeof flags);
}

std::uint16_t CEepromRecord::ComputeCrc() const
{
    return Crc16Ccitt(m_bytes.data(), kCrcOffset, 0);
}

void CEepromRecord::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        UpdateCrc();
        ar << GetType() << LONG(kSize);
        ar.Write(m_bytes.data(), kSize);
        return;
    }
    WORD type = 0;
    LONG length = 0;
    ar >> type >> length;
    if (length != kSize)
        AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    // Read into a temporary, so a short or damaged archive throws before this record changes.
    CEepromRecord read;
    ar.ReadExact(read.m_bytes.data(), kSize);
    if (!read.IsCrcValid())
        AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    *this = read;
}

std::uint16_t CEepromRecord::OldLayoutSum(const std::uint8_t* record)
{
    std::uint16_t sum = 0;
    for (int i = 0; i < kOldSumOffset; ++i)
        sum = std::uint16_t(sum + record[i]);
    return sum;
}

bool CEepromRecord::IsOldLayoutValid(const std::uint8_t* record)
{
    // The stored sum has its low byte first: 0x34, 0x12 means 0x1234. The computed sum wraps at 16
    // bits to match.
    return OldLayoutSum(record) == std::uint16_t(record[kOldSumOffset] | (record[kOldSumOffset + 1] << 8));
}
