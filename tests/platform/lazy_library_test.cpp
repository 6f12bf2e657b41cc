// Libraries opened at their first call.

#include "platform/LazyLibrary.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

enum class LazyKind { none, some };
// The defaults are not zero, so a pair built by its initialisers can be told from one merely
// filled with zero bytes.
struct LazyPair {
    int a = 7;
    int b = 8;
};

} // namespace

TEST(LazyLibrary, OpensAtTheFirstLookUpAndFindsItsFunctions)
{
    LazyLibrary zlib("libz.so.1");
    using Version = const char* (*)();
    // No Load comes first: looking up a symbol has to open the library by itself.
    const auto version = reinterpret_cast<Version>(zlib.Symbol("zlibVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::strncmp(version(), "1.", 2), 0);
    EXPECT_TRUE(zlib.Load());
    EXPECT_EQ(zlib.Symbol("no_such_function_in_zlib"), nullptr);
}

TEST(LazyLibrary, AMissingLibraryFailsEveryCallAsACallThatCouldNotBeDone)
{
    LazyLibrary missing("libvelmora-missing-library.so.0");
    EXPECT_FALSE(missing.Load());
    EXPECT_EQ(missing.Symbol("anything"), nullptr);
    EXPECT_EQ(missing.Symbol("anything"), nullptr) << "asked again, still nothing";

    EXPECT_EQ(LazyFailure<int>(), -1) << "FFmpeg's error codes are negative";
    EXPECT_EQ(LazyFailure<long long>(), -1);
    EXPECT_EQ(LazyFailure<const char*>(), nullptr);
    // No enumerator has the value -1, so a failure cannot be confused with a real result.
    EXPECT_EQ(int(LazyFailure<LazyKind>()), -1);
    const LazyPair pair = LazyFailure<LazyPair>();
    EXPECT_EQ(pair.a, 7);
    // Nothing to compare; it has to compile and return for functions without a result.
    LazyFailure<void>();
}
