/*
 * Checks path splitting, existence and size lookups, folder counting, free file names and free
 * disk space, mostly against real files in temporary folders. Touch creates the empty files that
 * the lookups and the name makers then run into. One test also points the user data folder, which
 * outlives a single test, at its own folder and resets it at the end.
 */
#include "core/AppPaths.h"
#include "core/CFilePath.h"
#include "core/FileUtils.h"
#include "platform/CFile.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

// A failed ASSERT_TRUE leaves only this helper, so the calling test runs on without the file. The
// QFile destructor closes the file before the caller looks it up.
void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST(FilePath, ParsesFolderTitleExtensionAndParent)
{
    // Both separators count, and only a dot after the last one starts an extension: "a.b\file" has
    // none, while "rec.2024.tarvik_eeg" splits at its last dot. GetFolder drops the separator, so
    // "/x.eeg" gives an empty folder.
    const struct {
        const char* path;
        const char* folder;
        const char* title;
        const char* ext;
        const char* parent;
    } cases[] = {
        {"D:\\rec\\a.b\\file", "D:\\rec\\a.b", "file", "", "a.b"},
        {"/rec/a.b/file", "/rec/a.b", "file", "", "a.b"},
        {"file.txt", "", "file", "txt", ""},
        {"D:\\x.eeg", "D:", "x", "eeg", "D:"},
        {"/x.eeg", "", "x", "eeg", ""},
        {"/data/.ext", "/data", "", "ext", "data"},
        {"/data/rec.2024.tarvik_eeg", "/data", "rec.2024", "tarvik_eeg", "data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const CFilePath p(QString::fromUtf8(c.path));
        EXPECT_EQ(p.GetFolder(), QString::fromUtf8(c.folder));
        EXPECT_EQ(p.GetTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(p.GetExtension(), QString::fromUtf8(c.ext));
        EXPECT_EQ(p.GetParentName(), QString::fromUtf8(c.parent));
    }
    // GetFileName puts the dot in even when the extension is empty.
    EXPECT_EQ(CFilePath(QStringLiteral("/a/noext")).GetFileName(), QStringLiteral("noext."));
}

TEST(FilePath, SplitPathKeepsTheSeparator)
{
    QString folder, title, ext;
    // Unlike GetFolder, the folder part keeps its trailing separator, so a title can be appended
    // directly.
    SplitPath(QStringLiteral("D:\\x\\y.z"), &folder, &title, &ext);
    EXPECT_EQ(folder, QStringLiteral("D:\\x\\"));
    EXPECT_EQ(title, QStringLiteral("y"));
    EXPECT_EQ(ext, QStringLiteral("z"));
    // The same variables are passed again, so the old folder must be overwritten with an empty
    // one.
    SplitPath(QStringLiteral("file.txt"), &folder, &title, &ext);
    EXPECT_TRUE(folder.isEmpty());
    EXPECT_EQ(title, QStringLiteral("file"));
    EXPECT_EQ(ext, QStringLiteral("txt"));
}

TEST(FilePath, LooksUpOnceAndTellsFoldersBySpecialBitsToo)
{
    const QString dir = vmtest::MakeTempFolder();
    const QString file = dir + QStringLiteral("/a.bin");
    CFilePath p(file);
    EXPECT_EQ(p.Exists(), CFilePath::missing);
    Touch(file);
    EXPECT_EQ(p.Exists(), CFilePath::missing) << "the first lookup is kept";
    // Setting even the same folder drops the kept lookup, so the next Exists finds the new file.
    p.SetFolder(dir);
    EXPECT_EQ(p.Exists(), CFilePath::exists);
    EXPECT_EQ(p.GetPath(), file);

    // A read-only, sticky folder is still a folder.
    const QString ro = vmtest::MakeTempFolder(QStringLiteral("ro"));
    // The mode becomes 01500, so a folder must be told by its file type bits and not by the whole
    // mode. The chmod below gives the owner write access back.
    ASSERT_EQ(::chmod(ro.toLocal8Bit().constData(), S_IRUSR | S_IXUSR | S_ISVTX), 0);
    EXPECT_TRUE(CFilePath(ro).IsDirectory());
    EXPECT_FALSE(CFilePath(file).IsDirectory());
    ::chmod(ro.toLocal8Bit().constData(), S_IRWXU);
}

TEST(FilePath, ExistsSizesAndCounts)
{
    const QString dir = vmtest::MakeTempFolder();
    EXPECT_TRUE(FileExists(dir + u'/'));
    EXPECT_TRUE(FileExists(dir));
    EXPECT_FALSE(FileExists(QString()));
    EXPECT_TRUE(FileExists(QStringLiteral("/")));

    const QString big = dir + QStringLiteral("/sparse.bin");
    {
        CFile f(big, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite);
        // 5 GiB is 5368709120, more than 32 bits hold; a size cut to 32 bits would read
        // 1073741824.
        f.SetLength(5ULL * 1024 * 1024 * 1024);
        EXPECT_EQ(FileSize64(f), 5LL * 1024 * 1024 * 1024);
        EXPECT_EQ(FileSeek64(f, -1, CFile::end), 5LL * 1024 * 1024 * 1024 - 1);
        EXPECT_EQ(FileTell64(f), 5LL * 1024 * 1024 * 1024 - 1);
        EXPECT_EQ(FileSeek64(f, -1, CFile::begin), -1) << "a failed seek gives -1";
    }
    // A missing file gives 0.0 as well, so this result alone cannot tell it from an empty file.
    EXPECT_EQ(GetFileLength(big), 5.0 * 1024 * 1024 * 1024);
    EXPECT_EQ(CFilePath(big).GetFolder(), dir);
    CFilePath p(big);
    EXPECT_EQ(p.GetSize(), 5ULL * 1024 * 1024 * 1024);
    EXPECT_EQ(GetFileLength(dir + QStringLiteral("/none")), 0.0);

    // Only sparse.bin counts, not "." and "..", but a hidden file does count below.
    EXPECT_EQ(CountFolderEntries(dir), 1);
    Touch(dir + QStringLiteral("/.hidden"));
    EXPECT_EQ(CountFolderEntries(dir + u'/'), 2);
    EXPECT_EQ(CountFolderEntries(big), 0);
    EXPECT_EQ(CountFolderEntries(dir + QStringLiteral("/none")), 0);
    CFile closed;
    // On a closed file the position reads 0 while the size reads -1.
    EXPECT_EQ(FileTell64(closed), 0);
    EXPECT_EQ(FileSize64(closed), -1);
}

TEST(FilePath, UniqueAndNumberedNames)
{
    const QString dir = vmtest::MakeTempFolder();
    Touch(dir + QStringLiteral("/rec.chunk"));
    Touch(dir + QStringLiteral("/rec(2).chunk"));
    // The plain name and "(2)", the first number tried, are both taken, which leaves "(3)".
    EXPECT_EQ(MakeUniqueFileName(dir, QStringLiteral("rec"), QStringLiteral("chunk")),
              dir + QStringLiteral("/rec(3).chunk"));
    EXPECT_EQ(MakeUniqueFileName(dir + u'/', QStringLiteral("new"), QStringLiteral("sync")),
              dir + QStringLiteral("/new.sync"));

    AppPaths::SetUserDataFolder(dir);
    EXPECT_EQ(MakeUniqueFileName({}, QStringLiteral("rec"), QStringLiteral("chunk")),
              dir + QStringLiteral("/rec(3).chunk"));

    Touch(dir + QStringLiteral("/clip8.wmv"));
    // The digits at the end of the title go up until a name is free: clip7 skips the existing
    // clip8. No digits, or 0, lead to 3. The 19-digit number stays as text with a 3 after it, and
    // a bare name lands in the user data folder.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {dir + QStringLiteral("/clip7.wmv"), dir + QStringLiteral("/clip9.wmv")},
        {dir + QStringLiteral("/clip.wmv"), dir + QStringLiteral("/clip3.wmv")},
        {dir + QStringLiteral("/clip0.wmv"), dir + QStringLiteral("/clip3.wmv")},
        {dir + QStringLiteral("/video60_.wmv"), dir + QStringLiteral("/video60_3.wmv")},
        {dir + QStringLiteral("/clip20241231235959.wmv"), dir + QStringLiteral("/clip20241231235960.wmv")},
        {dir + QStringLiteral("/c1234567890123456789.wmv"),
         dir + QStringLiteral("/c12345678901234567893.wmv")},
        {QStringLiteral("x5.wmv"), dir + QStringLiteral("/x6.wmv")},
    };
    for (const auto& c : cases) {
        QString path = c.in;
        MakeNextNumberedFileName(path);
        EXPECT_EQ(path, c.out) << c.in.toStdString();
    }
    AppPaths::SetUserDataFolder({});
}

TEST(FilePath, DiskFreeMeasuresTheFolderItself)
{
    const QString dir = vmtest::MakeTempFolder();
    const ULONGLONG free = GetDiskFree(dir);
    EXPECT_GT(free, 0u);
    // The file need not exist as long as its folder does; without the folder the answer is 0.
    EXPECT_GT(GetDiskFree(dir + QStringLiteral("/file-not-there.bin")), 0u);
    EXPECT_EQ(GetDiskFree(QStringLiteral("/no/such/folder/x")), 0u);
}
