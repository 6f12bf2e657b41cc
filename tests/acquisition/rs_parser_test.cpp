// The serial amplifier's frames: building them, and finding them in a
// stream that arrives in pieces, with wrong sums, bad lengths and noise.

#include "acquisition/drivers/RsProtocol.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ParsedFrame {
    BYTE command;
    QByteArray payload;
    bool operator==(const ParsedFrame&) const = default;
};

// Feeds \a bytes in pieces of \a piece bytes; the frames found.
std::vector<ParsedFrame> Parse(CRsFrameParser& parser, const QByteArray& bytes, int piece)
{
    std::vector<ParsedFrame> found;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        const QByteArray part = bytes.mid(at, piece);
        parser.Feed(reinterpret_cast<const BYTE*>(part.constData()), int(part.size()),
                    [&](BYTE command, const BYTE* payload, int size) {
                        found.push_back({command, QByteArray(reinterpret_cast<const char*>(payload), size)});
                    });
    }
    return found;
}

std::vector<ParsedFrame> Parse(const QByteArray& bytes, int piece = 1 << 20)
{
    CRsFrameParser parser;
    return Parse(parser, bytes, piece);
}

const QByteArray kInfo = vmtest::FromHex("b1 04 00 91 0e a3");

} // namespace

TEST(RsParser, FramesAreBuiltWithLengthAndSum)
{
    EXPECT_EQ(RsProtocol::MakeFrame(RsProtocol::kReset), vmtest::FromHex("b1 02 ff 01"));
    const BYTE info[] = {0x91, 0x0e};
    EXPECT_EQ(RsProtocol::MakeFrame(RsProtocol::kInfo, info, 2), kInfo);
    BYTE full[RsProtocol::kMaxPayload];
    std::fill(std::begin(full), std::end(full), BYTE(1));
    const QByteArray longest = RsProtocol::MakeFrame(0x10, full, RsProtocol::kMaxPayload);
    ASSERT_EQ(longest.size(), 257);
    EXPECT_EQ(BYTE(longest[1]), 255);
    EXPECT_EQ(BYTE(longest.back()), BYTE(255 + 0x10 + 253));
}

TEST(RsParser, ValidFrameWholeOrByteByByte)
{
    for (int piece : {1, 2, 5, 100}) {
        const std::vector<ParsedFrame> found = Parse(kInfo + kInfo, piece);
        ASSERT_EQ(found.size(), 2u) << piece;
        EXPECT_EQ(found[0], (ParsedFrame{0x00, vmtest::FromHex("91 0e")}));
        EXPECT_EQ(found[1], found[0]);
    }
}

TEST(RsParser, RejectedFramesGiveWayToTheFramesInsideThem)
{
    // A sync byte whose length swallows a real frame, and a sum that does
    // not match: the search resumes right after that sync byte.
    CRsFrameParser parser;
    const QByteArray swallowing = vmtest::FromHex("b1 08 10") + kInfo + vmtest::FromHex("00");
    std::vector<ParsedFrame> found = Parse(parser, swallowing, 3);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].command, 0x00);
    EXPECT_EQ(parser.GetRejected(), 1);

    // A frame with a wrong sum is dropped alone.
    QByteArray bad = kInfo;
    bad[5] = char(0xa4);
    found = Parse(bad + kInfo);
    EXPECT_EQ(found.size(), 1u);
}

TEST(RsParser, LengthsBelowTwoResynchroniseAtOnce)
{
    for (const char* header : {"b1 00", "b1 01", "b1 01 b1 00"}) {
        CRsFrameParser parser;
        const std::vector<ParsedFrame> found = Parse(parser, vmtest::FromHex(header) + kInfo, 1);
        ASSERT_EQ(found.size(), 1u) << header;
        EXPECT_EQ(found[0].payload, vmtest::FromHex("91 0e")) << header;
        EXPECT_GE(parser.GetRejected(), 1) << header;
    }
}

TEST(RsParser, FramesAcrossTheRingsEndAndLargeFeeds)
{
    // More than a ring of frames in one feed, and enough of them that the
    // frames wrap around the ring's end.
    QByteArray stream;
    BYTE payload[30];
    for (int i = 0; i < 5000; ++i) {
        for (int b = 0; b < 30; ++b)
            payload[b] = BYTE(i + b);
        stream += RsProtocol::MakeFrame(0x10, payload, 30);
    }
    ASSERT_GT(stream.size(), CRsFrameParser::kRingSize * 2);
    for (int piece : {16, 1 << 20}) {
        const std::vector<ParsedFrame> found = Parse(stream, piece);
        ASSERT_EQ(found.size(), 5000u) << piece;
        EXPECT_EQ(BYTE(found[4999].payload[29]), BYTE(4999 + 29));
    }
}
