// The real program, started offscreen in this test's own folders: what it
// makes and writes, the hand-over of a second start, an orderly end on
// SIGTERM, and the records it opens again at the next start.

#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "model/CMontage.h"
#include "tests/shell_ui/RecordFixtures.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QtEndian>
#include <QThread>

#include <csignal>
#include <vector>

namespace {

const QString kProgram = QStringLiteral(VELMORA_PATH);

// The programs started here inherit the environment of the test, so both sides come to the same
// log.
QString mainLogPath()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/velmora/Log/vm.log");
}

// A file that can't be opened gives an empty string, just as an empty one does. So the waiting
// loops can ask for a log or settings file before the program has made it.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The log is read whole every 50 ms until it has the text. A line of an earlier run in the same
// log is found as well, so where a program starts more than once the lines are counted instead.
bool waitForLog(const QString& text, int ms = 20000)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (readFile(mainLogPath()).contains(text))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// Output and error output are merged, so a failed check can print both with one readAll. The
// helper returns nothing because ASSERT_TRUE needs a void function, and its failure ends the
// helper and not the calling test.
void start(QProcess& process, const QStringList& args, const QString& program = kProgram)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    ASSERT_TRUE(process.waitForStarted(10000));
}

// Starts the program on a settings file of its own, \a settings.
void startWithSettings(QProcess& process, const QString& settings, const QStringList& args)
{
    // The environment starts as a copy of the test's own, so the log and the data folders stay the
    // same and only the settings file differs.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_REGISTRY"), settings);
    process.setProcessEnvironment(env);
    start(process, args);
}

void terminate(QProcess& process)
{
    ::kill(pid_t(process.processId()), SIGTERM);
    // Here only the end itself is checked. The callers look at the exit code, as a crash would
    // also count as finished.
    ASSERT_TRUE(process.waitForFinished(20000)) << "no orderly end after SIGTERM";
}

// Settings the program reads at its next start.
void setReopen(const QString& openedDocs)
{
    // The list has one path to a line, each ended by a line feed; an empty list reopens nothing.
    // It must be flushed, since the next program reads the file and not this process's memory.
    WriteProfileInt(QStringLiteral("Main"), QStringLiteral("DoReopenDocs"), 1);
    WriteProfileString(QStringLiteral("Main"), QStringLiteral("OpenedDocs"), openedDocs);
    RegistryStore::Instance().Flush();
}

// "OpenedDocs" as the program left it.
QString openedDocs()
{
    // The program changed the settings file after this process had read it, so the copy in memory
    // must be renewed first.
    RegistryStore::Instance().Reload();
    return GetProfileString(QStringLiteral("Main"), QStringLiteral("OpenedDocs"));
}

// Starts the program with \a args, waits until its log shows
// \a startedWhen once more, and ends it with SIGTERM; it must end in order.
void runAndTerminate(const QStringList& args, const QString& startedWhen, const QString& program = kProgram)
{
    // Earlier runs may have left the same line in the log, so a new one is recognised by the
    // count. With one such line from a first run, the second run is waited for until there are
    // two.
    const qsizetype before = readFile(mainLogPath()).count(startedWhen);
    QProcess process;
    start(process, args, program);
    const QDeadlineTimer deadline(20000);
    while (readFile(mainLogPath()).count(startedWhen) == before && !deadline.hasExpired())
        QThread::msleep(50);
    // The loop also ends when its time is up, so the count is checked once more; a failure prints
    // the log.
    ASSERT_GT(readFile(mainLogPath()).count(startedWhen), before) << readFile(mainLogPath()).toStdString();
    terminate(process);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
}

} // namespace

TEST(Velmora, StartsAndEndsInOrderOnSigterm)
{
    QProcess first;
    start(first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral(" Program started Version "))) << readFile(mainLogPath()).toStdString();
    // Wherever start-up was when the signal came, the end is in order.
    terminate(first);
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << first.readAll().toStdString();
    // The log is read after the process has ended, so its last line is really the last one
    // written.
    const QString log = readFile(mainLogPath());
    EXPECT_TRUE(log.endsWith(QStringLiteral(" ---- Program end ------\r\n"))) << log.toStdString();
    // 15 is the number of SIGTERM.
    EXPECT_TRUE(log.contains(QStringLiteral("Signal 15: closing down without questions")));
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("/velmora/RecCache")).isDir());
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("/velmora/AutoSave")).isDir());

    // The settings file has the text form of an exported registry, with numbers in hexadecimal:
    // the dword 00000064 is 100.
    const QString settings = readFile(qEnvironmentVariable("VELMORA_REGISTRY"));
    EXPECT_TRUE(settings.contains(QStringLiteral("[HKEY_CURRENT_USER\\Software\\Tarvik\\Velmora 6\\Velmora]")))
        << settings.toStdString();
    EXPECT_TRUE(settings.contains(QStringLiteral("\"Mashtab\"=dword:00000064")));
    EXPECT_TRUE(settings.contains(QStringLiteral("\"Band0\"=\"1,08.0,13.0,Alfa\"")));
    EXPECT_TRUE(settings.contains(QStringLiteral("[HKEY_CURRENT_USER\\Software\\Tarvik\\Velmora 6\\MainFrame]")));
}

TEST(Velmora, LoadsNoLibraryToStartThatOnlySomeWorkNeeds)
{
    // FFmpeg, libcurl, libsndfile, libgsf and libdw open at their first
    // call: the program itself names none of them to the dynamic loader.
    QProcess readelf;
    // The dynamic section has a NEEDED entry for each library that the loader must find before the
    // program can run.
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), kProgram});
    ASSERT_TRUE(readelf.waitForFinished(30000));
    const QString dynamic = QString::fromUtf8(readelf.readAllStandardOutput());
    // Without this check, a readelf that printed nothing would let the whole list below pass.
    ASSERT_TRUE(dynamic.contains(QStringLiteral("(NEEDED)"))) << dynamic.toStdString();
    // Only the beginning of a library's name is looked for, so any version ending is covered.
    for (const char* library : {"libavformat", "libavcodec", "libavutil", "libavdevice", "libavfilter", "libswscale",
                                "libswresample", "libcurl", "libsndfile", "libgsf", "libgobject", "libdw"})
        EXPECT_FALSE(dynamic.contains(QLatin1String(library))) << library;
}

TEST(Velmora, SecondStartHandsOverAndLeavesAtOnce)
{
    QProcess first;
    start(first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral(" Program started ")));

    // The second start gets a settings file of its own, which it must not
    // even create: it changes no setting.
    const QString record = vmtest::MakeTempFolder() + QStringLiteral("/patient -en.tarvik_eeg");
    const QString secondSettings = vmtest::MakeTempFolder() + QStringLiteral("/registry.reg");
    QProcess second;
    // The record has a blank and a dash in its name, which must come through whole as one
    // argument. No such file was made: the test looks only at the name that the first program
    // logs.
    startWithSettings(second, secondSettings, {record});
    ASSERT_TRUE(second.waitForFinished(10000)) << "the second start stays";
    EXPECT_EQ(second.exitCode(), 0);

    // It is the first program that writes this line, and it may do so after the second one has
    // left, so the test waits for it.
    EXPECT_TRUE(waitForLog(QStringLiteral("Opening ") + record + QStringLiteral(" for a second start")))
        << readFile(mainLogPath()).toStdString();
    // The second start wrote nothing: no settings, no lines of its own.
    EXPECT_FALSE(QFileInfo::exists(secondSettings));
    // Both programs have the same log, so a start logged by the second one would make this two.
    EXPECT_EQ(readFile(mainLogPath()).count(QStringLiteral("Program started")), 1);

    terminate(first);
    EXPECT_EQ(first.exitCode(), 0);
    const QString log = readFile(mainLogPath());
    EXPECT_EQ(log.count(QStringLiteral("Program end")), 1);
}

TEST(Velmora, StartsAgainAfterBeingKilled)
{
    QProcess first;
    start(first, {});
    ASSERT_TRUE(waitForLog(QStringLiteral(" Program started ")));
    // A killed process can't tidy up after itself, so whatever marks it as running is left behind.
    first.kill();
    // The first one has to be gone before the next start, which would otherwise find it alive and
    // hand over to it.
    first.waitForFinished(10000);

    // The socket of the killed process is taken over.
    QProcess again;
    start(again, {});
    const QDeadlineTimer deadline(20000);
    // The line of the killed run is still in the log, so the new start is the second one.
    while (readFile(mainLogPath()).count(QStringLiteral("Program started")) < 2 && !deadline.hasExpired())
        QThread::msleep(50);
    EXPECT_EQ(readFile(mainLogPath()).count(QStringLiteral("Program started")), 2);
    // That it still runs shows that it took the place of the first one and did not leave as a
    // second start does.
    EXPECT_EQ(again.state(), QProcess::Running);
    terminate(again);
    EXPECT_EQ(again.exitCode(), 0);
}

TEST(Velmora, ReopensTheRecordsOpenAtASignalEnd)
{
    const QString folder = vmtest::MakeTempFolder();
    const QString record = folder + QStringLiteral("/patient.tarvik_eeg");
    ASSERT_TRUE(recordfixture::SaveRecord(record));
    // Reopening is on, but the list is empty. So the path found in it afterwards can only come
    // from the record given as an argument.
    setReopen(QString());

    runAndTerminate({record}, QStringLiteral(" Program started "));
    EXPECT_EQ(openedDocs(), record + u'\n');

    // Started without a file: the record opens again, and so is open at the
    // end once more; the missing one is left out.
    const QString missing = folder + QStringLiteral("/gone.tarvik_eeg");
    // The list names the good record first and the missing one after it.
    setReopen(record + u'\n' + missing + u'\n');
    // The signal is held back until the log tells of the missing file, so the reopening has come
    // as far as that entry.
    runAndTerminate({}, QStringLiteral("Not reopened: ") + missing + QStringLiteral(" is missing"));
    EXPECT_EQ(openedDocs(), record + u'\n');
    // Each of the two runs has ended in order and logged its end.
    EXPECT_EQ(readFile(mainLogPath()).count(QStringLiteral("Program end")), 2);
}

TEST(Velmora, RebuildsARecordFromItsJournalAndKeepsItAtASignalEnd)
{
    const QString cache = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/velmora/RecCache");
    const QString data = vmtest::MakeTempFolder();
    // Two journals lie in the cache before the start: one without any data, which has to go, and
    // one with data, which has to stay.
    const QString empty = recordfixture::LeaveJournal(cache, QStringLiteral("1-empty"), 0, data);
    const QString record = recordfixture::LeaveJournal(cache, QStringLiteral("2-record"), 2500, data);
    // An empty path means that a journal could not be made, and the test would then prove nothing.
    ASSERT_FALSE(empty.isEmpty() || record.isEmpty());
    setReopen(QString());

    // The rebuilt record is unsaved: the end asks nothing, saves nothing,
    // and leaves its journal for the next start.
    runAndTerminate({}, QStringLiteral("Record rebuilt from ") + record);
    EXPECT_FALSE(QFileInfo::exists(empty));
    EXPECT_TRUE(QFileInfo::exists(record));
    // The list must hold this one name. A further journal made for the rebuilt record would show
    // up here too.
    EXPECT_EQ(QDir(cache).entryList({QStringLiteral("*.autosave_data")}, QDir::Files),
              QStringList{QFileInfo(record).fileName()});
    // A record that was not saved has no file to open again, so it is not in the list; its journal
    // brings it back.
    EXPECT_TRUE(openedDocs().isEmpty());

    // The second run rebuilds it from the same journal. The helper counts the lines, so the one
    // from the first run is not enough.
    runAndTerminate({}, QStringLiteral("Record rebuilt from ") + record);
    EXPECT_TRUE(QFileInfo::exists(record));
}

TEST(Velmora, EndsInOrderOnSigtermWhileAJournalSetAsideIsShown)
{
    const QString cache = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/velmora/RecCache");
    ASSERT_TRUE(QDir().mkpath(cache));
    const QString journal = cache + QStringLiteral("/0-unusable.autosave_data");
    {
        // The block closes the file, so all its bytes are on disk before the program looks at it.
        QFile file(journal);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 300 equal bytes are no journal that could be read, though the name is that of one.
        file.write(QByteArray(300, '\x5A'));
    }
    setReopen(QString());
    // The message box is up (or about to be) once the log names the copy.
    runAndTerminate({}, QStringLiteral("Journal ") + journal + QStringLiteral(" not restored; kept as"));
    // The file was renamed and not copied: the old name is gone, and the new one has its bytes.
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_TRUE(QFileInfo::exists(journal + QStringLiteral(".unrestored")));
    QFile::remove(journal + QStringLiteral(".unrestored"));
}

TEST(Velmora, MakesTheMontageLibraryForTheFirstRecordItOpens)
{
    const QString record = vmtest::MakeTempFolder() + QStringLiteral("/patient.tarvik_eeg");
    ASSERT_TRUE(recordfixture::SaveRecord(record)); // a record without montages
    const QString settings = vmtest::MakeTempFolder() + QStringLiteral("/registry.reg");
    QProcess process;
    // With a settings file of its own the program finds no montages from before and has to make
    // the library itself.
    startWithSettings(process, settings, {record});
    const QString libraryKey = QStringLiteral("[HKEY_CURRENT_USER\\Software\\Tarvik\\Velmora 6\\Montages]");
    const QDeadlineTimer deadline(20000);
    // The key is waited for in the file while the program still runs, so the library was written
    // before the signal and not on the way out.
    while (!readFile(settings).contains(libraryKey) && !deadline.hasExpired())
        QThread::msleep(50);
    terminate(process);
    EXPECT_EQ(process.exitCode(), 0) << process.readAll().toStdString();

    // This store reads the program's file directly; the common instance belongs to the test's own
    // settings.
    RegistryStore store(settings);
    const RegKeyHandle key =
        store.OpenKey(store.Root(), QStringLiteral("HKEY_CURRENT_USER\\Software\\Tarvik\\Velmora 6\\Montages"), false);
    RegValue mono;
    // The text of the value is used below, so the test can't go on without it.
    ASSERT_TRUE(store.GetValue(key, QStringLiteral("mono"), &mono)) << readFile(settings).toStdString();
    EXPECT_EQ(store.ValueCount(key), 1);
    CMontage montage;
    // An empty text back means that there was nothing to complain of; otherwise the failure shows
    // what FromText returned.
    EXPECT_EQ(montage.FromText(mono.text), QString());
    EXPECT_EQ(montage.GetTraceCount(), 16);
}

// Installed in a prefix, the program finds its help there and leaves the
// file types to the prefix's desktop entry, which starts it by its full path.
TEST(Velmora, RunsFromItsInstallPrefix)
{
    const QString prefix = vmtest::MakeTempFolder(QStringLiteral("prefix"));
    // An install writes its manifest into the build folder, where no test
    // writes: its script runs from a copy that writes it into the test's.
    const QString scripts = vmtest::MakeTempFolder(QStringLiteral("install"));
    QString script = readFile(QStringLiteral(VM_BUILD_DIR "/cmake_install.cmake"));
    const QString manifest = QStringLiteral("file(WRITE \"" VM_BUILD_DIR "/${CMAKE_INSTALL_MANIFEST}\"");
    // The replacement below does nothing if the line looks different, and the script would then
    // write into the build folder after all. So the line must be there exactly once before
    // anything is run.
    ASSERT_EQ(script.count(manifest), 1) << "where the install script writes its manifest";
    // %1 takes the test's folder, while the variable in the braces is left for CMake to fill in
    // when it runs the script.
    script.replace(manifest, QStringLiteral("file(WRITE \"%1/${CMAKE_INSTALL_MANIFEST}\"").arg(scripts));
    {
        QFile copy(scripts + QStringLiteral("/cmake_install.cmake"));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(script.toUtf8());
    }
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    // CMake runs the script by itself with -P, and the prefix has to stand before that option to
    // be defined in it.
    install.start(QStringLiteral(VM_CMAKE), {QStringLiteral("-DCMAKE_INSTALL_PREFIX=") + prefix, QStringLiteral("-P"),
                                             scripts + QStringLiteral("/cmake_install.cmake")});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    // A missing file has the size 0, so this one check covers both a file that is not there and
    // one that is empty.
    for (const char* file : {"bin/velmora", "bin/vmtool", "share/mime/packages/velmora.xml",
                             "share/icons/hicolor/scalable/apps/velmora.svg", "share/icons/hicolor/48x48/apps/velmora.png",
                             "share/velmora/help/en/index.html", "share/velmora/help/ru/index.html"})
        EXPECT_TRUE(QFileInfo(prefix + u'/' + QLatin1String(file)).size() > 0) << file;
    const QString program = prefix + QStringLiteral("/bin/velmora");
    // The line feeds on both sides make this the whole line. The path is in quotes, and %F is
    // where the desktop puts the files to open.
    EXPECT_TRUE(readFile(prefix + QStringLiteral("/share/applications/velmora.desktop"))
                    .contains(QStringLiteral("\nExec=\"") + program + QStringLiteral("\" %F\n")));

    // The installed program is started here in place of the one in the build folder, so it must
    // find its help from where it stands.
    runAndTerminate({}, QStringLiteral(" Program started "), program);
    EXPECT_FALSE(readFile(mainLogPath()).contains(QStringLiteral("No help pages")));
    EXPECT_FALSE(QFileInfo::exists(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/velmora.desktop")))
        << "no file types of its own";
}

TEST(Velmora, StartsOnTheSimulatedPatientButton)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_SIMULATE"), QStringLiteral("button:1"));
    process.setProcessEnvironment(env);
    start(process, {});
    // These two checks let the test go on when they fail, so the program is still ended below.
    EXPECT_TRUE(waitForLog(QStringLiteral("Devices that come and go are told by the simulated udev monitor")))
        << readFile(mainLogPath()).toStdString();
    EXPECT_TRUE(waitForLog(QStringLiteral("The patient button is at ")));
    terminate(process);
    EXPECT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
}

TEST(Velmora, TrimsItsRecordCacheAtASignalEndAndNothingElse)
{
    // 12 GB of the cache's files, sparse, and an older and larger one of
    // the user's: the cache folder was set to a folder of the user's.
    const QString cache = vmtest::MakeTempFolder(QStringLiteral("trimmed"));
    constexpr qint64 kGB = 1000000000;
    // The four cache files make 3 + 1 + 4 + 4 = 12 GB. Without the oldest, of 3 GB, 9 GB are left,
    // which is below the limit, so the next oldest stays. The document is both older and larger
    // than each of them: if it were counted or considered at all, the result would differ.
    const struct {
        const char* name;
        qint64 size;
        int daysAgo;
    } files[] = {
        {"thesis.odt", 20 * kGB, 30},
        {"24-01-01__10-00-00.chunk", 3 * kGB, 10},
        {"24-01-01__10-00-00.sync", 1 * kGB, 9},
        {"24-01-02__10-00-00_0.wmv", 4 * kGB, 8},
        {"24-01-03__10-00-00.chunk", 4 * kGB, 7},
    };
    for (const auto& f : files) {
        QFile file(cache + u'/' + QLatin1String(f.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Growing a file this way writes no data, so the sizes are there without taking up the
        // disk.
        ASSERT_TRUE(file.resize(f.size));
        // The time is set last, since changing the size would make the file new again.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-f.daysAgo),
                                     QFileDevice::FileModificationTime));
    }
    WriteProfileString(QStringLiteral("Main"), QStringLiteral("RecCachePath"), cache);
    setReopen(QString());
    // The setting would send later programs to this folder too. The guard takes it out even when
    // an assertion ends the test early.
    const auto restore = qScopeGuard([] {
        if (const RegKeyHandle key = RegistryStore::Instance().OpenKey(GetApplicationKey(), QStringLiteral("Main"), false))
            RegistryStore::Instance().DeleteValue(key, QStringLiteral("RecCachePath"));
        RegistryStore::Instance().Flush();
    });

    runAndTerminate({}, QStringLiteral(" Program started "));
    // The default limit is 10 GB: the oldest of the cache's files goes.
    EXPECT_EQ(QDir(cache).entryList(QDir::Files, QDir::Name),
              QStringList({"24-01-01__10-00-00.sync", "24-01-02__10-00-00_0.wmv", "24-01-03__10-00-00.chunk",
                           "thesis.odt"}));
    // The log has to name the deleted file with its full path.
    EXPECT_TRUE(readFile(mainLogPath()).contains(QStringLiteral("Record cache: ") + cache
                                                 + QStringLiteral("/24-01-01__10-00-00.chunk deleted")));
}

namespace {

// The records of an index file, read by the table of its format alone.
struct IndexedRecord {
    QString path;
    double size = 0;
    int duration = 0;
    double date = 0;
};

// Takes the bytes from front to back and returns true only if each fixed value is right and the
// file ends exactly after the last record. On false, the vector may hold the records read up to
// there, so the caller clears it before each try.
bool ReadIndexFile(const QByteArray& bytes, std::vector<IndexedRecord>& records)
{
    qsizetype pos = 0;
    bool ok = true;
    // The one place that moves the position. A read past the end, or a negative length, clears ok,
    // and from then on all reads give nothing. The callers can so read on without checking each
    // step.
    const auto take = [&](qsizetype n) {
        if (!ok || n < 0 || pos + n > bytes.size()) {
            ok = false;
            return QByteArray();
        }
        pos += n;
        return bytes.mid(pos - n, n);
    };
    // After a failed read there are no bytes, so the value is filled up with zeros to its full
    // width before it is decoded.
    const auto u16 = [&] { return qFromLittleEndian<quint16>(take(2).leftJustified(2, '\0').constData()); };
    const auto i32 = [&] { return qFromLittleEndian<qint32>(take(4).leftJustified(4, '\0').constData()); };
    const auto f64 = [&] { return qFromLittleEndian<double>(take(8).leftJustified(8, '\0').constData()); };
    // A count takes two bytes, and 0xFFFF says that four more follow. 5 is 05 00, while 70000 is
    // FF FF 70 11 01 00.
    const auto count = [&]() -> quint32 {
        const quint16 c = u16();
        return c == 0xFFFF ? quint32(i32()) : c;
    };
    // The length before a text grows in steps: one byte below 255, else FF and two bytes, else FF
    // FF FF and four. A text of 300 characters starts with FF 2C 01.
    const auto text = [&] {
        qsizetype n = quint8(take(1).leftJustified(1, '\0')[0]);
        if (n == 0xFF) {
            n = u16();
            if (n == 0xFFFF)
                n = i32();
        }
        return QString::fromLatin1(take(n));
    };
    if (i32() != 1)
        return false;
    const quint32 items = count();
    // The damaged file of the test below ends here: its 1 and its count of 5 are read, the first
    // tag finds no bytes and comes out as 0, and the result is false.
    for (quint32 i = 0; i < items && ok; ++i) {
        // The tags are those of an MFC object archive. The first object brings its class along:
        // 0xFFFF, a schema number, the length of the name, here 13, and the name. The later ones
        // refer back to it as class 1 with 0x8001.
        const quint16 tag = u16();
        if (i == 0) {
            if (tag != 0xFFFF || u16() != 1 || u16() != 13 || take(13) != "CFileListItem")
                return false;
        } else if (tag != 0x8001) {
            return false;
        }
        if (u16() != 5 || i32() != 0)
            return false;
        IndexedRecord r;
        r.date = f64();
        r.size = f64();
        // The fields that the test does not need must be read all the same, as they have no fixed
        // place in the file.
        text(); // name
        r.path = text();
        r.duration = i32();
        text(); // ID
        f64();  // video size
        // Without the look at ok, a damaged count could keep this loop going for billions of
        // rounds.
        for (quint32 v = count(); v > 0 && ok; --v)
            text();
        records.push_back(r);
    }
    // Bytes left over count as an error as well.
    return ok && pos == bytes.size();
}

} // namespace

TEST(Velmora, IndexesTheRecordItOpensAndSetsADamagedIndexAside)
{
    const QString record = vmtest::MakeTempFolder() + QStringLiteral("/indexed.tarvik_eeg");
    ASSERT_TRUE(recordfixture::SaveRecord(record));
    const QString index = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/velmora/vm6.idx");
    // No program has run yet in this test, so the folder may still be missing.
    QDir().mkpath(QFileInfo(index).absolutePath());
    {
        QFile damaged(index);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // The length is given because the text has zero bytes in it, at the first of which it
        // would otherwise end.
        damaged.write("\x01\0\0\0\x05\0", 6); // five items promised, none there
    }
    setReopen(QString());

    QProcess process;
    start(process, {record});
    std::vector<IndexedRecord> records;
    const QDeadlineTimer deadline(30000);
    // A file that is missing, still the damaged one, or only half written fails to read and is
    // tried again. An index without records is passed over in the same way.
    while (!deadline.hasExpired()) {
        records.clear();
        QFile f(index);
        if (f.open(QIODevice::ReadOnly) && ReadIndexFile(f.readAll(), records) && !records.empty())
            break;
        QThread::msleep(100);
    }
    // The program is ended before the results are checked, so a failed assertion leaves none
    // running.
    terminate(process);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].path, record);
    EXPECT_EQ(records[0].size, double(QFileInfo(record).size()));
    EXPECT_EQ(records[0].duration, 2); // 500 frames at 250 Hz
    // Such a date counts days from the end of 1899; 40000 falls in the year 2009.
    EXPECT_GT(records[0].date, 40000.0); // a date of this century

    const QStringList aside = QDir(QFileInfo(index).absolutePath()).entryList({QStringLiteral("vm6.idx.damaged-*")});
    // Exactly one file was set aside: the damaged index, and not the good one written after it.
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(index).absolutePath() + u'/' + aside.front());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The bytes are as the test wrote them, so the damaged file was kept and not repaired.
    EXPECT_EQ(kept.readAll(), QByteArray("\x01\0\0\0\x05\0", 6));
    EXPECT_TRUE(readFile(mainLogPath()).contains(QStringLiteral("kept as ") + kept.fileName()));
}
