// G.711 mu-law over every input and every code.

#include "platform/sound/G711.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(G711, FixedPointsOfTheCode)
{
    EXPECT_EQ(LinearToMuLaw(0), 0xFF);
    EXPECT_EQ(LinearToMuLaw(32767), 0x80);
    EXPECT_EQ(LinearToMuLaw(-32768), 0x00);
    EXPECT_EQ(MuLawToLinear(0xFF), 0);
    EXPECT_EQ(MuLawToLinear(0x80), 32124);
    EXPECT_EQ(MuLawToLinear(0x00), -32124);
}

TEST(G711, DecodingIsMonotonicWithinEachSign)
{
    // 0x80 is the largest positive value and 0xFF zero; 0x00 the most
    // negative and 0x7F zero again.
    for (int code = 0x80; code < 0xFF; ++code)
        EXPECT_GT(MuLawToLinear(BYTE(code)), MuLawToLinear(BYTE(code + 1))) << code;
    for (int code = 0x00; code < 0x7F; ++code)
        EXPECT_LT(MuLawToLinear(BYTE(code)), MuLawToLinear(BYTE(code + 1))) << code;
}

TEST(G711, EveryCodeSurvivesARoundTripButNegativeZero)
{
    for (int code = 0; code < 256; ++code) {
        const BYTE back = LinearToMuLaw(MuLawToLinear(BYTE(code)));
        EXPECT_EQ(back, code == 0x7F ? 0xFF : code) << code;
    }
}

TEST(G711, EveryInputCodesToANearbyValueInOrder)
{
    int previous = -32768;
    for (int sample = -32768; sample <= 32767; ++sample) {
        const BYTE code = LinearToMuLaw(std::int16_t(sample));
        const int decoded = MuLawToLinear(code);
        ASSERT_GE(decoded, previous) << sample;
        // Half the widest step (1024), or the distance past full scale.
        ASSERT_LE(std::abs(decoded - sample), std::abs(sample) > 32124 ? 644 : 512) << sample;
        previous = decoded;
    }
}

} // namespace
