#pragma once
// The HID amplifier's memory image: a 16-byte device area that is written
// back as it was read, the length L and its XOR copy, the configuration
// fields, and a CRC-16 at L - 2 over bytes 16 .. L - 3.

#include <QString>

#include <array>
#include <cstdint>

struct CHid4Config;

class CHid4EepromImage
{
public:
    static constexpr int kSize = 4096;
    static constexpr int kLengthOffset = 16;
    static constexpr int kLengthCopyOffset = 18;
    static constexpr int kFieldsOffset = 20;
    static constexpr std::uint16_t kLengthKey = 0x07D8;
    static constexpr std::uint16_t kCrcInitial = 0x2007;
    /// The shortest image: no frequency, no channel, the CRC.
    static constexpr int kMinLength = 58;

    enum class Check {
        Ok,
        BadLength,   // L disagrees with its copy or lies outside kMinLength .. kSize
        BadCrc,
        WrongFormat, // the fields do not end exactly at L - 2
    };

    CHid4EepromImage() { m_bytes.fill(0); }

    std::uint8_t* Data() { return m_bytes.data(); }
    const std::uint8_t* Data() const { return m_bytes.data(); }
    void Clear() { m_bytes.fill(0); }

    /// L of the header when its copy agrees and it lies within
    /// kMinLength .. kSize; else 0.
    int HeaderLength() const;
    /// Checks length and CRC, then reads the fields into \a config, which
    /// is replaced only on Ok.
    Check Parse(CHid4Config& config) const;
    /// Writes \a config from offset 20 on and seals it with L, its copy and
    /// the CRC; the device area stays. Returns L, or 0 with the reason in
    /// \a error (when given) and the image unchanged when the configuration
    /// cannot be stored: too many channels, a name of more than 255 bytes,
    /// or more than kSize bytes in all.
    int Build(const CHid4Config& config, QString* error = nullptr);

    /// The CRC of bytes 16 .. length - 3.
    std::uint16_t ComputeCrc(int length) const;

private:
    std::array<std::uint8_t, kSize> m_bytes;
};
