/*
 * Checks that the application-data and log folders are built from the user-data folder and the
 * program title, and that a folder set outright takes their place until it is reset.
 */
#include "core/AppPaths.h"

#include <gtest/gtest.h>

TEST(AppPaths, ProgramFoldersFollowTheirParts)
{
    EXPECT_EQ(AppPaths::ProgramTitle(), QStringLiteral("tests_settings")); // the executable's name
    AppPaths::SetUserDataFolder(QStringLiteral("/data/user"));
    AppPaths::SetProgramTitle(QStringLiteral("velmora"));
    EXPECT_EQ(AppPaths::AppDataFolder(), QStringLiteral("/data/user/velmora"));
    EXPECT_EQ(AppPaths::LogFolder(), QStringLiteral("/data/user/velmora/Log"));

    AppPaths::SetAppDataFolder(QStringLiteral("/elsewhere"));
    EXPECT_EQ(AppPaths::LogFolder(), QStringLiteral("/elsewhere/Log"));
    // An empty folder set here still counts as set: the log folder turns empty instead of going
    // back to the derived path, which only the reset below brings back.
    AppPaths::SetAppDataFolder(QString()); // start-up could not create it
    EXPECT_EQ(AppPaths::LogFolder(), QString());
    AppPaths::ResetAppDataFolder();
    EXPECT_EQ(AppPaths::AppDataFolder(), QStringLiteral("/data/user/velmora"));

    // Empty parts follow the environment and the executable again.
    AppPaths::SetUserDataFolder(QString());
    AppPaths::SetProgramTitle(QString());
    EXPECT_EQ(AppPaths::AppDataFolder(), qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/tests_settings"));
}
