// Pieces of the start: the command line, the folders, the version text and
// the record file type on the desktop.

#include "core/AppPaths.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/settings/Profile.h"
#include "shell/AppFolders.h"
#include "shell/CCommandLineInfo.h"
#include "shell/CRecentFileList.h"
#include "shell/FileTypes.h"
#include "shell/HelpPages.h"
#include "shell/ProgramFiles.h"
#include "shell/QtTranslations.h"
#include "shell/SessionBus.h"
#include "model/AppServices.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <unistd.h>

// Checks the pieces the program needs while it starts, each through its public functions and
// against real files, profile entries and environment variables. Folder tests work in temporary
// folders and force a failure by putting a plain file where a folder must go, with the expected
// message box scripted beforehand. The help tests read the real pages from the source tree, so
// editing a page can break them. Program title, user data folder, profile, PATH and bus variables
// belong to the whole process, which is why tests set what they depend on first and the
// environment is put back afterwards.
TEST(CommandLine, FilesAndSwitches)
{
    struct Case {
        QStringList args;
        QStringList files;
    };
    const QString cwd = QStringLiteral("/data/eeg");
    // File names are resolved against the working folder and cleaned: "../x-en.eeg" from /data/eeg
    // becomes /data/x-en.eeg, and the "-en" inside the name is not taken as a switch. A file URL
    // loses its scheme and its percent codes. "/dde" looks like an absolute path but counts as a
    // switch in either case of letters, and an unknown argument with a dash is dropped, not opened
    // as a file.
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
        // The command follows from the files alone: one file or more means open, while switches
        // without a file still mean a new start.
        EXPECT_EQ(info.m_nShellCommand, c.files.isEmpty() ? CCommandLineInfo::FileNew : CCommandLineInfo::FileOpen);
    }
}

TEST(AppFolders, MadeWhenMissing)
{
    const QString user = vmtest::MakeTempFolder();
    // Both settings must be in place before the folder is created, because its path is put
    // together from them: user folder, a slash, then the title.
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
    // The "gone" folder is not created by the test, so the stored path fails the existence check
    // and the default RecCache, made a few lines earlier, is returned again.
    WriteProfileString(QStringLiteral("Main"), QStringLiteral("RecCachePath"), elsewhere + QStringLiteral("/gone"));
    EXPECT_EQ(AppFolders::ResolveRecordCacheFolder(appData), cache);
}

TEST(AppFolders, NothingIsBuiltOnAFolderThatCouldNotBeMade)
{
    const QString user = vmtest::MakeTempFolder();
    AppPaths::SetUserDataFolder(user);
    AppPaths::SetProgramTitle(QStringLiteral("velmora"));
    // A plain file takes the name the folder needs, so creating the folder fails whatever rights
    // the test runs with; removing write permission would not stop a root user.
    QFile blocker(user + QStringLiteral("/velmora"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    CScriptedPrompts prompts;
    prompts.ExpectMessageBox(QStringLiteral("Unable to create directory \"") + user
                                 + QStringLiteral("/velmora\" for application data files!"),
                             IDOK);
    EXPECT_TRUE(AppFolders::CreateAppDataFolder().isEmpty());
    EXPECT_TRUE(prompts.AllAnswered());
    // After the failure the paths must read as empty, not as the folder that was wanted; the log
    // folder goes empty with it, so callers have to check for an empty path before adding a file
    // name.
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
    // The default folder is tried here only if no existing folder is stored under RecCachePath,
    // since a stored one would win and no message would come.
    EXPECT_TRUE(AppFolders::ResolveRecordCacheFolder(appData).isEmpty());
    EXPECT_TRUE(prompts.AllAnswered());
}

TEST(Version, TextFromTheBuild)
{
    // Only the shape is checked, as the numbers change with the build. "Version 1.2 Rev.34"
    // passes; a third number, as in "Version 1.2.3 Rev.34", fails because the pattern is anchored
    // at both ends.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Version \\d+\\.\\d+ Rev\\.\\d+$"))
                    .match(ProgramVersionText())
                    .hasMatch())
        << ProgramVersionText().toStdString();
}

TEST(RecentFiles, NewestFirstAndBounded)
{
    CRecentFileList list;
    // Adding a file already listed moves it to the front. After the second "/a" the list is /a,
    // /c, /b; "/d" makes it four, and "/e" pushes out the oldest, "/b".
    for (const char* f : {"/a", "/b", "/c", "/a", "/d", "/e"})
        list.Add(QLatin1String(f));
    EXPECT_EQ(list.Files(), (QStringList{"/e", "/d", "/a", "/c"}));
    // This first write fills four places, with "/c" in the fourth. The second write has only three
    // files, so it must also clear File4; otherwise "/c" would stay behind in the profile.
    list.WriteList();
    list.Remove(0);
    // An index past the end is ignored, so the three files that are left stay as they are.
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
    // The last file added gets index 0, so the checks below run through this list backwards: index
    // 3 is the first path here.
    for (const char* f : {"/home/anna/EEG/2024/march/ivanov.tarvik_eeg", "/data/rec.tarvik_eeg",
                          "/home/anna/a_very_long_record_name_of_a_patient.tarvik_eeg", "noslash.tarvik_eeg"})
        list.Add(QLatin1String(f));
    EXPECT_EQ(list.GetDisplayName(0), QStringLiteral("noslash.tarvik_eeg"));
    EXPECT_EQ(list.GetDisplayName(1), QStringLiteral("a_very_long_record_name_of_a_patient.tarvik_eeg"))
        << "the file name always shows";
    // At 20 characters this path is within the default limit and is shown whole.
    EXPECT_EQ(list.GetDisplayName(2), QStringLiteral("/data/rec.tarvik_eeg")) << "short enough";
    // The first folder and the file name stay, and the dots stand for what lies between. This form
    // has 27 characters; with "/march" it would have 33, which is over the default limit.
    EXPECT_EQ(list.GetDisplayName(3), QStringLiteral("/home/.../ivanov.tarvik_eeg"));
    // With a limit of 35 as many trailing folders return as fit: "/march" brings the name to 33
    // characters, while "/2024" as well would make 38.
    EXPECT_EQ(list.GetDisplayName(3, 35), QStringLiteral("/home/.../march/ivanov.tarvik_eeg"));
    // An index past the end gives an empty name.
    EXPECT_EQ(list.GetDisplayName(4), QString());
}

// With the Russian texts Qt's own dialogs and buttons speak Russian too,
// until the translator goes.
TEST(QtTranslations, QtsOwnTextsFollowTheProgramsLanguage)
{
    // The lookup is a function so that each call translates afresh; a text stored once would not
    // show the translator coming and going. Context and source text have to match Qt's own
    // exactly, or the source text comes back untranslated.
    const auto yes = [] { return QCoreApplication::translate("QPlatformTheme", "&Yes"); };
    const auto lookIn = [] { return QCoreApplication::translate("QFileDialog", "Look in:"); };
    // A null result is no failure here: Qt's built-in texts are English already.
    EXPECT_EQ(InstallQtTranslations(UILanguage::English), nullptr);
    {
        // The returned object keeps the translation in force, so a caller must hold it as long as
        // Russian is wanted. The inner block ends its life before the last check.
        const auto russian = InstallQtTranslations(UILanguage::Russian);
        ASSERT_NE(russian, nullptr) << "Qt's translations are installed with the program's packages";
        EXPECT_EQ(yes(), QStringLiteral("&Да"));
        EXPECT_EQ(lookIn(), QStringLiteral("Перейти к:"));
    }
    EXPECT_EQ(yes(), QStringLiteral("&Yes"));
}

TEST(HelpPages, TopicsByWindowAndLanguage)
{
    using namespace HelpPages;
    struct Case {
        DWORD topic;
        const char* page;
    };
    // A topic is the base plus the window number, plus a bit for English. A window without a page,
    // such as 130, leads to the contents page in its language; 5 has no English bit and so ends at
    // the Russian contents.
    const Case cases[] = {
        {kWindowTopicBase + 128 + kEnglishBit, "en/main-window.html"},
        {kWindowTopicBase + 128, "ru/main-window.html"},
        {kWindowTopicBase + 129 + kEnglishBit, "en/record-window.html"},
        {kWindowTopicBase + 129, "ru/record-window.html"},
        {kWindowTopicBase + 130 + kEnglishBit, "en/index.html"}, // no page of its own
        {5, "ru/index.html"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TopicPage(c.topic), QLatin1String(c.page)) << std::hex << c.topic;
        // Falling back to the contents page does not count as having a topic, so the expected
        // answer is read from the page name in the table.
        EXPECT_EQ(HasTopic(c.topic), !QByteArray(c.page).endsWith("index.html")) << std::hex << c.topic;
    }
    EXPECT_EQ(ContentsPage(true), QStringLiteral("en/index.html"));
    EXPECT_EQ(ContentsPage(false), QStringLiteral("ru/index.html"));
}

// The pages the program opens are there in both languages, each language
// has the same pages, and no link of a page leads nowhere.
TEST(HelpPages, EveryPageAndLinkOfBothLanguagesIsThere)
{
    const QDir help(QStringLiteral(VM_HELP_SOURCE_DIR));
    QSet<QString> pages[2];
    // Index 0 collects the Russian pages and index 1 the English ones.
    for (int english = 0; english < 2; ++english) {
        EXPECT_TRUE(QFileInfo(help.filePath(HelpPages::ContentsPage(english != 0))).isFile());
        for (UINT window : {128u, 129u}) {
            const DWORD topic = HelpPages::kWindowTopicBase + window + (english ? HelpPages::kEnglishBit : 0);
            EXPECT_TRUE(QFileInfo(help.filePath(HelpPages::TopicPage(topic))).isFile()) << window;
        }
        const QDir folder(help.filePath(english ? QStringLiteral("en") : QStringLiteral("ru")));
        for (const QString& name : folder.entryList({QStringLiteral("*.html")}, QDir::Files))
            pages[english] << name;
    }
    // Only file names are compared, so a page added or renamed in one language needs its
    // counterpart in the other.
    EXPECT_EQ(pages[0], pages[1]);

    // The capture stops at a "#", so "page.html#part" yields "page.html" and a link within the
    // same page, "#part", yields an empty target.
    const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"#]*)[^\"]*\""));
    int links = 0;
    QDirIterator it(help.path(), {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString page = it.next();
        QFile file(page);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral("<meta charset=\"utf-8\">"))) << page.toStdString();
        for (const QRegularExpressionMatch& m : link.globalMatch(text)) {
            ++links;
            const QString target = m.captured(1);
            if (!target.isEmpty()) {
                // Targets are resolved from the folder of the page that holds them. A web address
                // would be looked up as a file too and fail, so the pages can carry only links to
                // local files.
                EXPECT_TRUE(QFileInfo::exists(QFileInfo(page).dir().filePath(target)))
                    << page.toStdString() << " -> " << target.toStdString();
            }
        }
    }
    // Guards against a check that passes because it saw nothing: with a wrong folder or a pattern
    // that no longer matches, the loop above would find no fault. Links within a page are counted
    // as well.
    EXPECT_GT(links, 40);
}

// The video choices of a save come only with Ctrl held: the record window's
// page says so in both languages, where it tells of Save As.
TEST(HelpPages, TheRecordWindowsPageSaysTheVideoChoicesComeWithCtrl)
{
    for (const char* page : {"en/record-window.html", "ru/record-window.html"}) {
        QFile file(QStringLiteral(VM_HELP_SOURCE_DIR "/") + QLatin1String(page));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page;
        // Line breaks and runs of blanks become single blanks, so a phrase wrapped in the source
        // is still found and the dot in the pattern, which does not match a line break, can cross
        // the whole paragraph.
        const QString text = QString::fromUtf8(file.readAll()).simplified();
        // The second capture runs from the bold menu name to the nearest end of a paragraph, so a
        // mention of Ctrl in a later paragraph does not satisfy the test.
        const QRegularExpressionMatch saveAs =
            QRegularExpression(QStringLiteral("<b>[^<]*(Save As|Сохранить как)[^<]*</b>(.*?)</p>")).match(text);
        ASSERT_TRUE(saveAs.hasMatch()) << page;
        EXPECT_TRUE(saveAs.captured(2).contains(QStringLiteral("<b>Ctrl</b>"))) << page;
    }
}

// In the build tree the help lies beside the program; installed, in the
// prefix's share folder, which also carries the desktop entry.
TEST(ProgramFiles, HelpAndDesktopFilesBesideTheProgramOrInItsPrefix)
{
    // The tree grows step by step and each check depends on what exists so far, so the order of
    // the steps matters.
    const QString prefix = vmtest::MakeTempFolder(QStringLiteral("prefix"));
    const QString bin = prefix + QStringLiteral("/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    EXPECT_EQ(ProgramFiles::HelpFolder(bin), QString()) << "no help anywhere";
    EXPECT_FALSE(ProgramFiles::IsInstalled(bin));

    const QString installed = prefix + QStringLiteral("/share/velmora/help");
    ASSERT_TRUE(QDir().mkpath(installed));
    EXPECT_EQ(ProgramFiles::HelpFolder(bin), installed);
    EXPECT_EQ(ProgramFiles::HelpFolder(prefix + QStringLiteral("/shell")), QString())
        << "only a program in a bin folder looks in its prefix";
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/share/applications")));
    // An empty file is enough: its presence marks the program as installed, whatever it contains.
    QFile entry(prefix + QStringLiteral("/share/applications/velmora.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.close();
    EXPECT_TRUE(ProgramFiles::IsInstalled(bin));

    // Both help folders exist from here on, so the last check shows which one takes precedence.
    ASSERT_TRUE(QDir().mkpath(bin + QStringLiteral("/help")));
    EXPECT_EQ(ProgramFiles::HelpFolder(bin), bin + QStringLiteral("/help")) << "beside the program first";
}

TEST(FileTypes, ExecQuoting)
{
    struct Case {
        const char* program;
        const char* quoted;
    };
    // Two layers of escaping add up. A quote, backslash, dollar or backtick first gets a
    // backslash, then every backslash is doubled: a quote ends up behind two backslashes, and a
    // single backslash becomes four. A percent sign is doubled instead, so that it is not read as
    // a field code like %F. The C++ literals double the backslashes once more.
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
    // The desktop's cache tools are not found: started and left to run,
    // they would write into the folder after the test removed it.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", vmtest::MakeTempFolder(QStringLiteral("no-tools")).toLocal8Bit());
    // Restores PATH on every way out, including the early return of a failed ASSERT.
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    // The blank in the program path and the "&" in the description are deliberate: they show up
    // below as a quoted Exec path and as "&amp;" in the XML.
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
    // The line breaks around the text make it match a complete line. The %F has to stay outside
    // the quotes to be replaced by the chosen files.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/opt/velmora 6/velmora\" %F\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=application/x-tarvik-eeg;\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nName=Velmora 6\n")));
    // A missing file has size 0, so this checks both that the icon was written and that it has
    // content.
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/icons/hicolor/scalable/apps/velmora.svg")).size() > 100);

    EXPECT_FALSE(FileTypes::Register(QString(), QStringLiteral("/v"), QStringLiteral("n"), QStringLiteral("c")))
        << "no data folder, nothing written";
}

TEST(SessionBus, TheUsersBusIsNamedAndNoneIsStarted)
{
    EXPECT_EQ(UserBusAddress("/run/user/1000"), QByteArray("unix:path=/run/user/1000/bus"));
    // Blank, comma and equals sign are written as percent codes, since comma and equals sign
    // separate the parts of a bus address. Escaping goes byte by byte: the two UTF-8 bytes of the
    // last letter give two codes, while slashes stay.
    EXPECT_EQ(UserBusAddress("/tmp/a b,c=\xc3\xbc"), QByteArray("unix:path=/tmp/a%20b%2cc%3d%c3%bc/bus"));
    // Without a runtime folder the path is built from the user's numeric id.
    EXPECT_EQ(UserBusAddress({}), "unix:path=/run/user/" + QByteArray::number(::getuid()) + "/bus");

    // Kept apart from the value because qgetenv gives an empty result both for an unset variable
    // and for an empty one.
    const bool hadAddress = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/elsewhere/bus");
    AvoidSessionBusAutolaunch();
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("unix:path=/elsewhere/bus")) << "a named bus stays";
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", "/tmp/velmora-runtime");
    AvoidSessionBusAutolaunch();
    // The address is derived from the runtime folder alone; the test creates no such folder and no
    // socket in it.
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("unix:path=/tmp/velmora-runtime/bus"));

    qputenv("XDG_RUNTIME_DIR", runtime);
    if (hadAddress)
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}
