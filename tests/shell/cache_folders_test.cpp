// Record cache folders given up while records were open in them: a start
// still finds their journals, in the order of their names, and forgets a
// folder once it holds none.

#include "core/settings/Profile.h"
#include "shell/AppFolders.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

QString Journal(const QString& folder, const QString& name)
{
    const QString path = folder + u'/' + name + QStringLiteral(".autosave_data");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    return path;
}

QString Former()
{
    return GetProfileString(QStringLiteral("Main"), QStringLiteral("FormerRecCachePaths"));
}

} // namespace

TEST(CacheFolders, JournalsOfFormerFoldersAreFoundUntilNoneIsLeft)
{
    const QString current = vmtest::MakeTempFolder(QStringLiteral("current"));
    const QString old = vmtest::MakeTempFolder(QStringLiteral("old"));
    const QString empty = vmtest::MakeTempFolder(QStringLiteral("empty"));
    const QString gone = vmtest::MakeTempFolder(QStringLiteral("gone"));
    ASSERT_TRUE(QDir(gone).removeRecursively());
    for (const QString& folder : {old, old + u'/', empty, gone, current})
        AppFolders::RememberFormerRecordCacheFolder(folder);
    EXPECT_EQ(Former(), old + u'\n' + empty + u'\n' + gone + u'\n' + current + u'\n');

    const QString a = Journal(current, QStringLiteral("2024-05-01__10-00-00"));
    const QString b = Journal(old, QStringLiteral("2024-04-30__09-00-00"));
    const QString c = Journal(old, QStringLiteral("2024-05-02__08-00-00"));
    EXPECT_EQ(AppFolders::FindJournalsOfCacheFolders(current), (QStringList{b, a, c}));
    // The current folder is looked in anyway; the empty and missing ones are
    // forgotten, the one still holding journals kept.
    EXPECT_EQ(Former(), old + u'\n');

    QFile::remove(b);
    QFile::remove(c);
    EXPECT_EQ(AppFolders::FindJournalsOfCacheFolders(current), QStringList{a});
    EXPECT_TRUE(Former().isEmpty());
    // Without a cache folder of its own a start still looks in the former ones.
    AppFolders::RememberFormerRecordCacheFolder(current);
    EXPECT_EQ(AppFolders::FindJournalsOfCacheFolders(QString()), QStringList{a});
}
