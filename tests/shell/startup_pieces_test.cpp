// Pieces of the start: the command line, the folders, the version text and
// the record file type on the desktop.

#include "core/AppPaths.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/settings/Profile.h"
#include "shell/AppFolders.h"
#include "shell/CCommandLineInfo.h"
#include "shell/CRecentFileList.h"
#include "shell/FileTypes.h"
#include "shell/QtTranslations.h"
#include "model/AppServices.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

TEST(CommandLine, FilesAndSwitches)
{
    struct Case {
        QStringList args;
        QStringList files;
    };
    const QString cwd = QStringLiteral("/data/eeg");
    const Case cases[] = {
        {{}, {}},
        {{"-en"}, {}},
        {{"-ru", "/dde"}, {}},
        {{"a.tarvik_eeg"}, {"/data/eeg/a.tarvik_eeg"}},
        {{"-ru", "../x-en.eeg", "/r/b.eeg"}, {"/data/x-en.eeg", "/r/b.eeg"}},
        {{"file:///r/with%20blank.eeg"}, {"/r/with blank.eeg"}},
        {{"/DDE", "-unknown", "./c.rom"}, {"/data/eeg/c.rom"}},
    };
    for (const Case& c : cases) {
        CCommandLineInfo info;
        info.Parse(c.args, cwd);
        EXPECT_EQ(info.m_Files, c.files) << c.args.join(u' ').toStdString();
        EXPECT_EQ(info.m_nShellCommand, c.files.isEmpty() ? CCommandLineInfo::FileNew : CCommandLineInfo::FileOpen);
    }
}

TEST(AppFolders, MadeWhenMissing)
{
    const QString user = vmtest::MakeTempFolder();
    AppPaths::SetUserDataFolder(user);
    AppPaths::SetProgramTitle(QStringLiteral("velmora"));
    const QString appData = AppFolders::CreateAppDataFolder();
    EXPECT_EQ(appData, user + QStringLiteral("/velmora"));
    EXPECT_TRUE(QFileInfo(appData).isDir());
    EXPECT_EQ(AppPaths::AppDataFolder(), appData);

    const QString cache = AppFolders::ResolveRecordCacheFolder(appData);
    EXPECT_EQ(cache, appData + QStringLiteral("/RecCache"));
    EXPECT_TRUE(QFileInfo(cache).isDir());

    // A stored folder that exists wins; one that does not falls back.
    const QString elsewhere = vmtest::MakeTempFolder(QStringLiteral("cache"));
    WriteProfileString(QStringLiteral("Main"), QStringLiteral("RecCachePath"), elsewhere);
    EXPECT_EQ(AppFolders::ResolveRecordCacheFolder(appData), elsewhere);
    WriteProfileString(QStringLiteral("Main"), QStringLiteral("RecCachePath"), elsewhere + QStringLiteral("/gone"));
    EXPECT_EQ(AppFolders::ResolveRecordCacheFolder(appData), cache);
}

TEST(AppFolders, NothingIsBuiltOnAFolderThatCouldNotBeMade)
{
    const QString user = vmtest::MakeTempFolder();
    AppPaths::SetUserDataFolder(user);
    AppPaths::SetProgramTitle(QStringLiteral("velmora"));
    QFile blocker(user + QStringLiteral("/velmora"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    CScriptedPrompts prompts;
    prompts.ExpectMessageBox(QStringLiteral("Unable to create directory \"") + user
                                 + QStringLiteral("/velmora\" for application data files!"),
                             IDOK);
    EXPECT_TRUE(AppFolders::CreateAppDataFolder().isEmpty());
    EXPECT_TRUE(prompts.AllAnswered());
    EXPECT_TRUE(AppPaths::AppDataFolder().isEmpty());
    EXPECT_TRUE(AppPaths::LogFolder().isEmpty());
    // No message and no folder for the cache either: not "/RecCache".
    EXPECT_TRUE(AppFolders::ResolveRecordCacheFolder(QString()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/RecCache")));
}

TEST(AppFolders, RecordCacheThatCannotBeMadeIsReported)
{
    const QString appData = vmtest::MakeTempFolder();
    QFile blocker(appData + QStringLiteral("/RecCache"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CScriptedPrompts prompts;
    prompts.ExpectMessageBox(QStringLiteral("for record cache!"), IDOK);
    EXPECT_TRUE(AppFolders::ResolveRecordCacheFolder(appData).isEmpty());
    EXPECT_TRUE(prompts.AllAnswered());
}

TEST(Version, TextFromTheBuild)
{
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Version \\d+\\.\\d+ Rev\\.\\d+$"))
                    .match(ProgramVersionText())
                    .hasMatch())
        << ProgramVersionText().toStdString();
}

TEST(RecentFiles, NewestFirstAndBounded)
{
    CRecentFileList list;
    for (const char* f : {"/a", "/b", "/c", "/a", "/d", "/e"})
        list.Add(QLatin1String(f));
    EXPECT_EQ(list.Files(), (QStringList{"/e", "/d", "/a", "/c"}));
    list.WriteList();
    list.Remove(0);
    list.Remove(7);
    list.WriteList();
    CRecentFileList again;
    again.ReadList();
    EXPECT_EQ(again.Files(), (QStringList{"/d", "/a", "/c"}));
    EXPECT_EQ(GetProfileString(QStringLiteral("Recent File List"), QStringLiteral("File4"), QStringLiteral("gone")),
              QStringLiteral("gone"))
        << "an empty place is not written";
}

TEST(RecentFiles, MenuNamesShortenLongPaths)
{
    CRecentFileList list;
    for (const char* f : {"/home/anna/EEG/2024/march/ivanov.tarvik_eeg", "/data/rec.tarvik_eeg",
                          "/home/anna/a_very_long_record_name_of_a_patient.tarvik_eeg", "noslash.tarvik_eeg"})
        list.Add(QLatin1String(f));
    EXPECT_EQ(list.GetDisplayName(0), QStringLiteral("noslash.tarvik_eeg"));
    EXPECT_EQ(list.GetDisplayName(1), QStringLiteral("a_very_long_record_name_of_a_patient.tarvik_eeg"))
        << "the file name always shows";
    EXPECT_EQ(list.GetDisplayName(2), QStringLiteral("/data/rec.tarvik_eeg")) << "short enough";
    EXPECT_EQ(list.GetDisplayName(3), QStringLiteral("/home/.../ivanov.tarvik_eeg"));
    EXPECT_EQ(list.GetDisplayName(3, 35), QStringLiteral("/home/.../march/ivanov.tarvik_eeg"));
    EXPECT_EQ(list.GetDisplayName(4), QString());
}

// With the Russian texts Qt's own dialogs and buttons speak Russian too,
// until the translator goes.
TEST(QtTranslations, QtsOwnTextsFollowTheProgramsLanguage)
{
    const auto yes = [] { return QCoreApplication::translate("QPlatformTheme", "&Yes"); };
    const auto lookIn = [] { return QCoreApplication::translate("QFileDialog", "Look in:"); };
    EXPECT_EQ(InstallQtTranslations(UILanguage::English), nullptr);
    {
        const auto russian = InstallQtTranslations(UILanguage::Russian);
        ASSERT_NE(russian, nullptr) << "Qt's translations are installed with the program's packages";
        EXPECT_EQ(yes(), QStringLiteral("&Да"));
        EXPECT_EQ(lookIn(), QStringLiteral("Перейти к:"));
    }
    EXPECT_EQ(yes(), QStringLiteral("&Yes"));
}

TEST(FileTypes, ExecQuoting)
{
    struct Case {
        const char* program;
        const char* quoted;
    };
    const Case cases[] = {
        {"/usr/bin/velmora", "\"/usr/bin/velmora\""},
        {"/opt/my apps/velmora", "\"/opt/my apps/velmora\""},
        {"/x/\"q\"/v", "\"/x/\\\\\"q\\\\\"/v\""},
        {"/x/a\\b", "\"/x/a\\\\\\\\b\""},
        {"/x/$HOME`/100%", "\"/x/\\\\$HOME\\\\`/100%%\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileTypes::QuoteExecArgument(QString::fromUtf8(c.program)), QString::fromUtf8(c.quoted)) << c.program;
}

TEST(FileTypes, WrittenToTheUsersDataFolder)
{
    const QString home = vmtest::MakeTempFolder();
    ASSERT_TRUE(FileTypes::Register(home, QStringLiteral("/opt/velmora 6/velmora"), QStringLiteral("Velmora 6"),
                                    QStringLiteral("EEG & video")));
    QFile mime(home + QStringLiteral("/mime/packages/velmora.xml"));
    ASSERT_TRUE(mime.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(mime.readAll());
    EXPECT_TRUE(xml.contains(QStringLiteral("<mime-type type=\"application/x-tarvik-eeg\">")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<glob pattern=\"*.tarvik_eeg\"/>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<glob pattern=\"*.eeg\"/>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<comment>EEG &amp; video</comment>")));

    QFile desktop(home + QStringLiteral("/applications/velmora.desktop"));
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    const QString entry = QString::fromUtf8(desktop.readAll());
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/opt/velmora 6/velmora\" %F\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=application/x-tarvik-eeg;\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nName=Velmora 6\n")));
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/icons/hicolor/scalable/apps/velmora.svg")).size() > 100);

    EXPECT_FALSE(FileTypes::Register(QString(), QStringLiteral("/v"), QStringLiteral("n"), QStringLiteral("c")))
        << "no data folder, nothing written";
}
