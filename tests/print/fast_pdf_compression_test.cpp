// The fastest compression level while a page loop prints: only for streams
// opened at the default level, only on the printing thread, and only while
// the guard lives. A zlib stream's second byte names its level's class.

#include "print/FastPdfCompression.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <thread>
#include <vector>

namespace {

constexpr unsigned char kFastest = 0x01;
constexpr unsigned char kDefault = 0x9C;
constexpr unsigned char kBest = 0xDA;

// The level byte of a stream opened with deflateInit at the given level.
int LevelByte(int level)
{
    std::vector<unsigned char> in(4096);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<unsigned char>(i * 7 % 13 + '0');
    std::vector<unsigned char> out(8192);
    z_stream z{};
    if (deflateInit(&z, level) != Z_OK)
        return -1;
    z.next_in = in.data();
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int status = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    return status == Z_STREAM_END ? out[1] : -1;
}

} // namespace

TEST(FastPdfCompression, TheDefaultLevelIsTheFastestOnlyWhileAGuardLivesOnThisThread)
{
    EXPECT_FALSE(FastPdfCompression::IsActive());
    EXPECT_EQ(LevelByte(Z_DEFAULT_COMPRESSION), kDefault);
    {
        const FastPdfCompression fast;
        EXPECT_TRUE(FastPdfCompression::IsActive());
        EXPECT_EQ(LevelByte(Z_DEFAULT_COMPRESSION), kFastest);
        EXPECT_EQ(LevelByte(Z_BEST_COMPRESSION), kBest) << "a level asked for is kept";

        int other = -1;
        std::thread([&] { other = LevelByte(Z_DEFAULT_COMPRESSION); }).join();
        EXPECT_EQ(other, kDefault) << "another thread compresses as it asks";

        {
            const FastPdfCompression nested;
        }
        EXPECT_TRUE(FastPdfCompression::IsActive()) << "an inner guard leaves the outer one's state";
        EXPECT_EQ(LevelByte(Z_DEFAULT_COMPRESSION), kFastest);
    }
    EXPECT_FALSE(FastPdfCompression::IsActive());
    EXPECT_EQ(LevelByte(Z_DEFAULT_COMPRESSION), kDefault);
}
