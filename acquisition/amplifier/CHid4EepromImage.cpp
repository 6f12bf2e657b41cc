/*
 * Turns the HID amplifier's memory image into a CHid4Config and back. Parse goes through
 * HeaderLength and ComputeCrc before a FieldReader walks the fields; Build measures the
 * configuration first, then a FieldWriter lays down the same fields in the same order, and the
 * length, its copy and the CRC are added last. The two field sequences mirror each other, so a
 * field added to one has to be added to the other and to Build's length sum.
 */
#include "acquisition/amplifier/CHid4EepromImage.h"

#include "acquisition/amplifier/AmpStrings.h"
#include "acquisition/amplifier/CHid4Config.h"
#include "acquisition/amplifier/Crc16.h"
#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "platform/Cp1251.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>

namespace {

// Sequential little-endian reads that stop at a limit instead of passing it.
class FieldReader
{
public:
    FieldReader(const std::uint8_t* bytes, int pos, int end) : m_bytes(bytes), m_pos(pos), m_end(end)
    {
    }

    // Copies in the host's byte order, which matches the image's on a little-endian host; memcpy
    // is used because the fields need not be aligned. After one failed read m_ok stays false and
    // later reads yield zero without moving, so Parse can test once at the end.
    template <class T>
    T Get()
    {
        T value{};
        if (m_ok && m_end - m_pos >= int(sizeof(T))) {
            std::memcpy(&value, m_bytes + m_pos, sizeof(T));
            m_pos += int(sizeof(T));
        } else {
            m_ok = false;
        }
        return value;
    }
    QString GetName(int length)
    {
        if (!m_ok || m_end - m_pos < length) {
            m_ok = false;
            return {};
        }
        const QString name = cp1251::toUnicode(reinterpret_cast<const char*>(m_bytes + m_pos), length);
        m_pos += length;
        return name;
    }
    bool EndsExactly() const { return m_ok && m_pos == m_end; }

private:
    const std::uint8_t* m_bytes;
    int m_pos;
    int m_end;
    bool m_ok = true;
};

// Has no limit of its own: Build makes sure that the whole image fits before the first Put.
class FieldWriter
{
public:
    FieldWriter(std::uint8_t* bytes, int pos) : m_bytes(bytes), m_pos(pos) {}

    template <class T>
    void Put(T value)
    {
        std::memcpy(m_bytes + m_pos, &value, sizeof(T));
        m_pos += int(sizeof(T));
    }
    void PutBytes(const QByteArray& bytes)
    {
        std::memcpy(m_bytes + m_pos, bytes.constData(), size_t(bytes.size()));
        m_pos += int(bytes.size());
    }
    int Pos() const { return m_pos; }

private:
    std::uint8_t* m_bytes;
    int m_pos;
};

std::uint16_t Word(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

void PutWord(std::uint8_t* p, std::uint16_t value)
{
    p[0] = std::uint8_t(value & 0xFF);
    p[1] = std::uint8_t(value >> 8);
}

// Bytes of one channel record besides its name.
constexpr int kChannelFixedBytes = 7;

} // namespace

// An image cleared to zeros fails here, since 0 ^ 0x07D8 is not 0. The shortest length, 58
// (0x003A), needs 0x07E2 as its copy.
int CHid4EepromImage::HeaderLength() const
{
    const int length = Word(m_bytes.data() + kLengthOffset);
    if ((length ^ kLengthKey) != Word(m_bytes.data() + kLengthCopyOffset))
        return 0;
    return length >= kMinLength && length <= kSize ? length : 0;
}

// Needs a length of at least 18, as a negative byte count would turn huge in the cast; Parse and
// Build pass kMinLength or more. Length 58 covers 40 bytes, 16 to 55.
std::uint16_t CHid4EepromImage::ComputeCrc(int length) const
{
    return Crc16Ccitt(m_bytes.data() + kLengthOffset, size_t(length - 2 - kLengthOffset),
                      kCrcInitial);
}

CHid4EepromImage::Check CHid4EepromImage::Parse(CHid4Config& config) const
{
    const int length = HeaderLength();
    if (length == 0)
        return Check::BadLength;
    if (ComputeCrc(length) != Word(m_bytes.data() + length - 2))
        return Check::BadCrc;

    FieldReader in(m_bytes.data(), kFieldsOffset, length - 2);
    CHid4Config read;
    read.version = in.Get<std::uint16_t>();
    read.model = in.Get<std::uint16_t>();
    read.serial = in.Get<std::uint16_t>();
    read.deviceRate = in.Get<float>();
    read.adc_to_uv = in.Get<float>();
    read.adc_to_kohm = in.Get<float>();
    read.cal_amp = in.Get<float>();
    read.cross_talk = in.Get<float>();
    const int frequencies = in.Get<std::uint16_t>();
    read.imp_freqs.fill(0.0f);
    // Frequencies past the fourth are still read, to keep the position right for the flags, but
    // not stored.
    for (int i = 0; i < frequencies; ++i) {
        const float frequency = in.Get<float>();
        if (i < CHid4Config::kMaxImpFreqs)
            read.imp_freqs[size_t(i)] = frequency;
    }
    read.n_imp_freq = std::uint16_t(std::min(frequencies, CHid4Config::kMaxImpFreqs));
    read.flags = in.Get<std::int32_t>();
    // Bounds the loop whatever the image says; channel records beyond 128 stay unread and then
    // fail EndsExactly.
    const int count = std::clamp(in.Get<std::int32_t>(), 0, CHid4Config::kMaxChannels);
    for (int c = 0; c < count; ++c) {
        CDrvChannel channel;
        channel.type = in.Get<std::uint8_t>();
        channel.x = in.Get<std::uint8_t>();
        channel.y = in.Get<std::uint8_t>();
        channel.gainTrim = in.Get<std::int8_t>();
        channel.auxTrim = in.Get<std::int8_t>();
        // The length byte is read first, as the argument of GetName.
        channel.name = in.GetName(in.Get<std::uint8_t>());
        channel.flag = in.Get<std::uint8_t>();
        read.channels.push_back(channel);
    }
    if (!in.EndsExactly())
        return Check::WrongFormat;
    config = std::move(read);
    return Check::Ok;
}

int CHid4EepromImage::Build(const CHid4Config& config, QString* error)
{
    auto refuse = [error](const QString& text) {
        if (error)
            *error = text;
        return 0;
    };
    const int channelCount = int(config.channels.size());
    if (channelCount > CHid4Config::kMaxChannels)
        return refuse(FormatString(LoadStr(IDS_EEPROM_TOO_MANY_CHANNELS).toUtf8().constData(),
                                   channelCount));
    const int frequencies = std::min<int>(config.n_imp_freq, CHid4Config::kMaxImpFreqs);
    std::vector<QByteArray> names;
    // The fixed part is 20 + 6 + 20 + 2 + 4 + 4 = 56 bytes, plus 4 per frequency. Two frequencies
    // and 25 channels with two-byte names give 56 + 8 + 25 * 9 + 2 = 291.
    int length = kFieldsOffset + 3 * 2 + 5 * 4 + 2 + 4 * frequencies + 4 + 4;
    for (int c = 0; c < channelCount; ++c) {
        names.push_back(cp1251::fromUnicode(config.channels[size_t(c)].name));
        // Counts cp1251 bytes, since the image keeps the name's length in a single byte.
        if (names.back().size() > 255)
            return refuse(FormatString(LoadStr(IDS_EEPROM_NAME_TOO_LONG).toUtf8().constData(), c));
        length += kChannelFixedBytes + int(names.back().size());
    }
    length += 2;
    if (length > kSize)
        return refuse(FormatString(LoadStr(IDS_EEPROM_TOO_LARGE).toUtf8().constData(), length));

    // The image is first touched here, after the last refusal, so a refused configuration leaves
    // it as it was.
    FieldWriter out(m_bytes.data(), kFieldsOffset);
    out.Put(config.version);
    out.Put(config.model);
    out.Put(config.serial);
    out.Put(config.deviceRate);
    out.Put(config.adc_to_uv);
    out.Put(config.adc_to_kohm);
    out.Put(config.cal_amp);
    out.Put(config.cross_talk);
    out.Put(std::uint16_t(frequencies));
    for (int i = 0; i < frequencies; ++i)
        out.Put(config.imp_freqs[size_t(i)]);
    out.Put(std::int32_t(config.flags));
    out.Put(std::int32_t(channelCount));
    for (int c = 0; c < channelCount; ++c) {
        const CDrvChannel& channel = config.channels[size_t(c)];
        out.Put(channel.type);
        out.Put(channel.x);
        out.Put(channel.y);
        out.Put(channel.gainTrim);
        out.Put(channel.auxTrim);
        out.Put(std::uint8_t(names[size_t(c)].size()));
        out.PutBytes(names[size_t(c)]);
        out.Put(channel.flag);
    }
    Q_ASSERT(out.Pos() == length - 2);
    PutWord(m_bytes.data() + kLengthOffset, std::uint16_t(length));
    PutWord(m_bytes.data() + kLengthCopyOffset, std::uint16_t(length ^ kLengthKey));
    // Comes last because the CRC covers the length and its copy. Bytes past length keep older
    // contents, outside the CRC.
    PutWord(m_bytes.data() + length - 2, ComputeCrc(length));
    return length;
}
