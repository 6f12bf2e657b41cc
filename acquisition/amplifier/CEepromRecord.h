#pragma once
// The model A amplifier's memory record: 116 bytes (little-endian) with a
// CRC-16 of the first 114 at offset 114. Older amplifiers hold a 112-byte
// layout instead, checked by a 16-bit sum of its first 108 bytes.

#include <array>
#include <cstddef>
#include <cstdint>

class CArchive;

class CEepromRecord
{
public:
    static constexpr int kSize = 116;
    static constexpr int kCrcOffset = 114;
    static constexpr int kSlots = 22;
    static constexpr int kOldSize = 112;
    static constexpr int kOldSumOffset = 108;

    /// Slot types.
    static constexpr std::uint8_t kRegular = 0;
    static constexpr std::uint8_t kOptional = 3;   // the ECG input
    static constexpr std::uint8_t kReference = 12; // an electrode without samples
    static constexpr std::uint8_t kEmpty = 255;

    struct Slot {
        std::uint8_t type = kEmpty;
        std::uint8_t x = 0; // 0..15
        std::uint8_t y = 0; // 0..15
        std::int8_t gainTrim = 0;
        std::int8_t auxTrim = 0;
    };

    /// 1 model A, 2 model A2.
    std::uint16_t GetType() const { return Word(0); }
    void SetType(std::uint16_t type) { SetWord(0, type); }
    std::uint16_t GetSerial() const { return Word(2); }
    void SetSerial(std::uint16_t serial) { SetWord(2, serial); }
    std::uint16_t GetChannelCount() const { return Word(4); }
    void SetChannelCount(std::uint16_t count) { SetWord(4, count); }
    float GetAdcToUv() const { return Float(6); }
    void SetAdcToUv(float value) { SetFloat(6, value); }
    float GetAdcToKohm() const { return Float(10); }
    void SetAdcToKohm(float value) { SetFloat(10, value); }
    Slot GetSlot(int i) const;
    void SetSlot(int i, const Slot& slot);
    std::int32_t GetFlags() const;
    void SetFlags(std::int32_t flags);
    /// The scale of channels of a type other than 0.
    float GetOtherScale() const { return Float(106); }
    void SetOtherScale(float value) { SetFloat(106, value); }
    /// The impedance scale of the reference channel.
    float GetReferenceImpedanceScale() const { return Float(110); }
    void SetReferenceImpedanceScale(float value) { SetFloat(110, value); }
    std::uint16_t GetCrc() const { return Word(kCrcOffset); }

    std::uint16_t ComputeCrc() const;
    bool IsCrcValid() const { return ComputeCrc() == GetCrc(); }
    void UpdateCrc() { SetWord(kCrcOffset, ComputeCrc()); }

    /// Storing seals the CRC, then writes the type word, the length 116 and
    /// the record. Loading takes the record only when its length is 116 and
    /// its CRC matches; else CArchiveException badIndex, the record left as
    /// it was.
    void Serialize(CArchive& ar);

    /// The 16-bit sum of the first 108 bytes of an older 112-byte record.
    static std::uint16_t OldLayoutSum(const std::uint8_t* record);
    static bool IsOldLayoutValid(const std::uint8_t* record);

    std::array<std::uint8_t, kSize> m_bytes{};

    friend bool operator==(const CEepromRecord&, const CEepromRecord&) = default;

private:
    std::uint16_t Word(int offset) const
    {
        return std::uint16_t(m_bytes[std::size_t(offset)] | (m_bytes[std::size_t(offset) + 1] << 8));
    }
    void SetWord(int offset, std::uint16_t value)
    {
        m_bytes[std::size_t(offset)] = std::uint8_t(value & 0xFF);
        m_bytes[std::size_t(offset) + 1] = std::uint8_t(value >> 8);
    }
    float Float(int offset) const;
    void SetFloat(int offset, float value);
};
