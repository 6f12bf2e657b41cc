// The HID amplifier's memory image: presets, the CRC, building and parsing,
// and the images the parser must refuse.

#include "AmplifierTestUtil.h"

#include "acquisition/amplifier/CHid4EepromImage.h"
#include "acquisition/amplifier/Crc16.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

using Check = CHid4EepromImage::Check;

// Stores the low byte first, the order the image uses for its 16-bit words. The value is cut to 16
// bits and the offset is not checked, so the caller must keep offset + 1 inside the image.
void PutWord(CHid4EepromImage& image, int offset, int value)
{
    image.Data()[offset] = std::uint8_t(value & 0xFF);
    image.Data()[offset + 1] = std::uint8_t((value >> 8) & 0xFF);
}

// Gives the image length L (and its copy) and a CRC that matches.
void Seal(CHid4EepromImage& image, int length)
{
    // L and its copy go in before the CRC, because the CRC starts at offset 16 and covers both. It
    // runs over length - 18 bytes and sits in the last two: for L = 71 it covers offsets 16 to 68
    // and is stored at 69 and 70.
    PutWord(image, 16, length);
    PutWord(image, 18, length ^ 0x07D8);
    PutWord(image, length - 2, amptest::ReferenceCrc(image.Data() + 16, size_t(length - 18), 0x2007));
}

TEST(AmpEeprom, CrcMatchesABitwiseReference)
{
    std::vector<std::uint8_t> random(300);
    std::mt19937 rng(7);
    for (auto& byte : random)
        byte = std::uint8_t(rng());
    std::vector<std::uint8_t> check = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    std::vector<std::uint8_t> ones(64, 0xFF);
    for (const std::vector<std::uint8_t>* data : {&check, &random, &ones}) {
        for (std::uint16_t initial : {0x0000, 0x2007, 0xFFFF})
            EXPECT_EQ(Crc16Ccitt(data->data(), data->size(), initial),
                      amptest::ReferenceCrc(data->data(), data->size(), initial));
    }
    // The published check values of this polynomial with initial 0 and 0xFFFF.
    EXPECT_EQ(Crc16Ccitt(check.data(), check.size(), 0), 0x31C3);
    EXPECT_EQ(Crc16Ccitt(check.data(), check.size(), 0xFFFF), 0x29B1);
    // With no bytes the start value comes back as it was, and the null pointer must not be read.
    EXPECT_EQ(Crc16Ccitt(nullptr, 0, 0x2007), 0x2007);
}

TEST(AmpEeprom, PresetsFollowTheirTables)
{
    struct Row {
        int id;
        size_t channels;
        bool modelA;
        const char* names[4]; // first, second, middle (index 12), last
        int x12, y12;
    };
    const Row rows[] = {
        {20, 20, false, {"A1", "X1", "C4", "A2"}, 4, 2},
        {25, 25, false, {"A1", "X1", "Cz", "A2"}, 3, 2},
        {35, 35, false, {"X5", "X4", "P3", "X10"}, 3, 3},
        {50, 50, false, {"Fp1", "F3", "F7", "E50"}, 2, 0},
        {362, 20, true, {"A1", "LA", "C4", "A2"}, 4, 2},
        {522, 23, true, {"A1", "LA", "Fz", "A2"}, 3, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const CHid4Config config = amptest::Preset(row.id);
        ASSERT_EQ(config.channels.size(), row.channels);
        EXPECT_EQ(config.IsModelA(), row.modelA);
        // Up to 25 channels a frame holds 25 samples, above that 50, so 35 channels already give
        // 50.
        EXPECT_EQ(config.SamplesPerFrame(), row.channels > 25 ? 50 : 25);
        EXPECT_EQ(config.channels[0].name, QLatin1String(row.names[0]));
        EXPECT_EQ(config.channels[1].name, QLatin1String(row.names[1]));
        EXPECT_EQ(config.channels[12].name, QLatin1String(row.names[2]));
        EXPECT_EQ(config.channels.back().name, QLatin1String(row.names[3]));
        EXPECT_EQ(config.channels[12].x, row.x12);
        EXPECT_EQ(config.channels[12].y, row.y12);
        for (size_t c = 0; c < config.channels.size(); ++c) {
            // The flag alternates 0, 1, 0, 1 and starts again at 0 with channel 25: channels 23 to
            // 26 have 1, 0, 0, 1.
            EXPECT_EQ(config.channels[c].flag, c < 25 ? (c & 1) : 1 - (c & 1)) << c;
            EXPECT_EQ(config.channels[c].type, 0);
        }
        EXPECT_EQ(config.version, 1);
        EXPECT_FLOAT_EQ(config.adc_to_uv, 0.024801587f);
        EXPECT_FLOAT_EQ(config.adc_to_kohm, 0.0013778659f);
        EXPECT_EQ(config.n_imp_freq, 2);
    }
    // The limb leads of the model A presets take the places of the extra inputs.
    const CHid4Config a20 = amptest::Preset(362);
    // RA is the last channel but one in both presets: index 18 of 20 here, 21 of 23 below.
    EXPECT_EQ(a20.channels[18].name, QLatin1String("RA"));
    EXPECT_EQ(a20.channels[18].x, 6);
    EXPECT_EQ(a20.channels[18].y, 5);
    const CHid4Config a23 = amptest::Preset(522);
    EXPECT_EQ(a23.channels[21].name, QLatin1String("RA"));
    EXPECT_EQ(a23.channels[21].x, 6);
    EXPECT_EQ(a23.channels[1].x, 0);
    EXPECT_EQ(a23.channels[1].y, 5);
    const CHid4Config e50 = amptest::Preset(50);
    EXPECT_EQ(e50.channels[23].name, QLatin1String("Delt.R"));
    EXPECT_EQ(e50.channels[24].name, QLatin1String("E25"));
    EXPECT_EQ(e50.channels[49].x, 8);
    EXPECT_EQ(e50.channels[49].y, 1);
}

TEST(AmpEeprom, UnknownPresetChangesNothing)
{
    CHid4Config config = amptest::Preset(35);
    config.serial = 77;
    const CHid4Config before = config;
    // Id 0 is accepted and still leaves the configuration alone, unlike the ids below, which are
    // refused.
    EXPECT_TRUE(config.InitConfig(0));
    EXPECT_EQ(config, before);
    for (int id : {1, 24, 363, -25}) {
        EXPECT_FALSE(config.InitConfig(id));
        EXPECT_EQ(config, before);
    }
}

TEST(AmpEeprom, EveryPresetSurvivesTheImage)
{
    for (int id : amptest::PresetIds()) {
        SCOPED_TRACE(id);
        CHid4Config config = amptest::Preset(id);
        config.serial = 1234;
        // -128 and 127 are the ends of a signed byte, so a trim read back as unsigned, or the two
        // trims swapped, would show.
        config.channels[3].gainTrim = -128;
        config.channels[3].auxTrim = 127;
        config.channels[4].type = 3;
        CHid4EepromImage image;
        const int length = image.Build(config);
        ASSERT_GT(length, 0);
        EXPECT_EQ(image.HeaderLength(), length);
        CHid4Config read;
        ASSERT_EQ(image.Parse(read), Check::Ok);
        EXPECT_EQ(read, config);
    }
}

TEST(AmpEeprom, BuildWritesTheLayoutOfTheTable)
{
    CHid4Config config = amptest::OneChannel();
    config.imp_freqs = {4.0f, 9.0f, 9.0f, 9.0f}; // only the first is stored

    CHid4EepromImage image;
    for (int i = 0; i < 16; ++i)
        image.Data()[i] = std::uint8_t(0xF0 + i);
    const int length = image.Build(config);
    // Words and floats are stored low byte first: 1.0f is 0x3F800000 and appears as 00 00 80 3F.
    // The last row is the channel: five single bytes, the name length 2, the name and one more
    // byte, so a channel takes 7 bytes plus its name.
    const std::uint8_t expected[] = {
        0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, // device area, kept
        0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
        71, 0, 71 ^ 0xD8, 0x07,                         // L = 71 and L XOR 0x07D8
        0x02, 0x01, 0x04, 0x03, 0x06, 0x05,             // version, model, serial
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, // Fs, adc_to_uv
        0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x00, 0x3F, // adc_to_kohm, cal_amp
        0x00, 0x00, 0x00, 0x00,                         // cross_talk
        0x01, 0x00, 0x00, 0x00, 0x80, 0x40,             // n, imp_freqs[0] = 4
        0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, // flags, channel count
        0x03, 0x06, 0x05, 0xFE, 0x01, 0x02, 'C', 'z', 0x01,
    };
    ASSERT_EQ(length, int(sizeof expected) + 2);
    EXPECT_EQ(std::memcmp(image.Data(), expected, sizeof expected), 0);
    const std::uint16_t crc = amptest::ReferenceCrc(expected + 16, sizeof expected - 16, 0x2007);
    EXPECT_EQ(image.Data()[length - 2], crc & 0xFF);
    EXPECT_EQ(image.Data()[length - 1], crc >> 8);
}

// Parse reports a bad length before a bad CRC: a flipped bit in the copy of L also spoils the CRC,
// yet the answer is BadLength. The cases meant to reach the fields therefore call Seal, which
// makes length and CRC good again. Sealed one byte longer, the image keeps the low byte of its old
// CRC as a surplus field byte; one byte shorter, the new CRC overwrites the last field byte.
TEST(AmpEeprom, DamagedImagesAreRefused)
{
    const CHid4Config preset = amptest::Preset(20);
    struct Case {
        const char* what;
        void (*damage)(CHid4EepromImage& image, int length);
        Check expected;
    };
    const Case cases[] = {
        {"L disagrees with its copy",
         [](CHid4EepromImage& image, int) { image.Data()[18] ^= 0x01; }, Check::BadLength},
        {"L below the shortest image",
         [](CHid4EepromImage& image, int) {
             // The shortest image has 58 bytes: 56 up to the end of the channel count, with no
             // frequencies and no channels, and 2 for the CRC. L = 57 is one less, and its copy
             // agrees, so the lower limit has to refuse it.
             PutWord(image, 16, 57);
             PutWord(image, 18, 57 ^ 0x07D8);
         },
         Check::BadLength},
        {"L beyond the memory",
         [](CHid4EepromImage& image, int) {
             PutWord(image, 16, 4097);
             PutWord(image, 18, 4097 ^ 0x07D8);
         },
         Check::BadLength},
        {"one bit of the CRC", [](CHid4EepromImage& image, int length) { image.Data()[length - 1] ^= 0x40; },
         Check::BadCrc},
        {"one bit of a field", [](CHid4EepromImage& image, int) { image.Data()[30] ^= 0x01; },
         Check::BadCrc},
        {"a byte left before L - 2",
         [](CHid4EepromImage& image, int length) { Seal(image, length + 1); }, Check::WrongFormat},
        {"the fields run past L - 2",
         [](CHid4EepromImage& image, int length) { Seal(image, length - 1); }, Check::WrongFormat},
        {"more channels than the image holds",
         [](CHid4EepromImage& image, int length) {
             // Two frequencies of 4 bytes from offset 48 and 4 bytes of flags put the count at 60.
             // Changing 20 to 21 makes Parse look for a channel that is not there.
             image.Data()[60] = 21; // the channel count after two frequencies
             Seal(image, length);
         },
         Check::WrongFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHid4EepromImage image;
        const int length = image.Build(preset);
        c.damage(image, length);
        // The target holds another preset than the image, so a Parse that wrote some fields before
        // it failed would be caught.
        CHid4Config config = amptest::Preset(50);
        const CHid4Config before = config;
        EXPECT_EQ(image.Parse(config), c.expected);
        EXPECT_EQ(config, before);
    }
}

TEST(AmpEeprom, FrequenciesBeyondFourAreSkipped)
{
    // An image written by hand with six frequencies: the fifth and sixth are
    // read over, so the channels after them still parse.
    CHid4Config config = amptest::Preset(20);
    config.n_imp_freq = 4;
    config.imp_freqs = {1.0f, 2.0f, 3.0f, 4.0f};
    CHid4EepromImage built;
    const int length = built.Build(config);
    CHid4EepromImage image;
    const int n = 46; // offset of n_imp_freq
    // Copies the 64 bytes up to the end of the fourth frequency: 46 before the count, 2 for the
    // count and 16 for four floats.
    std::memcpy(image.Data(), built.Data(), size_t(n + 2 + 16));
    PutWord(image, n, 6);
    const float extra[2] = {5.0f, 6.0f};
    std::memcpy(image.Data() + n + 2 + 16, extra, sizeof extra);
    // The rest moves from offset 64 to 72 to make room for the two floats. The old CRC moves with
    // it and lands where Seal writes the new one.
    std::memcpy(image.Data() + n + 2 + 24, built.Data() + n + 2 + 16, size_t(length - (n + 2 + 16)));
    Seal(image, length + 8);
    CHid4Config read;
    ASSERT_EQ(image.Parse(read), Check::Ok);
    EXPECT_EQ(read.n_imp_freq, 4);
    EXPECT_EQ(read.imp_freqs, config.imp_freqs);
    EXPECT_EQ(read.channels, config.channels);
}

TEST(AmpEeprom, ConfigurationsTheMemoryCannotHoldAreRefused)
{
    auto named = [](int count, int nameLength) {
        CHid4Config config;
        config.channels.resize(size_t(count));
        for (CDrvChannel& channel : config.channels)
            channel.name = QString(nameLength, QLatin1Char('N'));
        return config;
    };
    struct Case {
        CHid4Config config;
        const char* message; // empty: it fits
    };
    // Apart from the channels the image takes 66 bytes here, and a channel takes 7 plus its name.
    // 66 + 128 * 31 = 4034 fits; one more letter in each name adds 128 and gives 4162. The 129
    // channels would need only 1098 bytes, so it is the limit on the count that refuses them.
    const Case cases[] = {
        {named(1, 255), ""},
        {named(1, 256), "The name of channel 0 is longer than 255 bytes."},
        {named(128, 24), ""}, // 4034 bytes
        {named(128, 25), "The configuration needs 4162 bytes and does not fit the amplifier's "
                         "memory of 4096 bytes."},
        {named(129, 1), "The amplifier's memory holds at most 128 channels, not 129."},
    };
    for (const Case& c : cases) {
        CHid4EepromImage image;
        // Offset 20 lies in the version, which a successful Build overwrites, so the mark survives
        // only if Build refuses before it writes there.
        image.Data()[20] = 0xAB;
        QString error;
        const int length = image.Build(c.config, &error);
        EXPECT_EQ(error, QString::fromUtf8(c.message));
        if (*c.message) {
            EXPECT_EQ(length, 0);
            EXPECT_EQ(image.Data()[20], 0xAB); // untouched
        } else {
            CHid4Config read;
            EXPECT_EQ(image.Parse(read), Check::Ok);
            EXPECT_EQ(read, c.config);
        }
    }
}

} // namespace
