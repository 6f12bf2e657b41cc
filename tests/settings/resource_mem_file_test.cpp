/*
 * Checks that a named resource is copied whole, ready to read from position 0, and that an unknown
 * name gives length 0.
 */
#include "core/settings/CResourceMemFile.h"

#include <gtest/gtest.h>

TEST(ResourceMemFile, CopiesAResourceFromTheStart)
{
    CResourceMemFile page(QStringLiteral("page.html"), QStringLiteral("html"));
    EXPECT_EQ(page.GetPosition(), 0u);
    EXPECT_EQ(page.data(), "<html><body>\xd0\x92\xd0\xb5\xd0\xbb\xd0\xbc\xd0\xbe\xd1\x80\xd0\xb0</body></html>\n"_qba);

    CResourceMemFile missing(QStringLiteral("nothing.html"), QStringLiteral("html"));
    EXPECT_EQ(missing.GetLength(), 0u);
}
