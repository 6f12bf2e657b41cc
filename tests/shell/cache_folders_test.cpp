// The folders of a first start, made durable, and record cache folders
// given up while records were open in them: a start still finds their
// journals, in the order of their names, and forgets a folder once it is
// found holding none.

#include "core/AppPaths.h"
#include "core/settings/Profile.h"
#include "platform/CFile.h"
#include "platform/DurableQueue.h"
#include "shell/AppFolders.h"
#include "simulators/SimPowerCutDisk.h"
#include "storage/CVmDoc.h"
#include "storage/JournalRecovery.h"
#include "storage/Recorder.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <random>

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

// A first start's folders in the user's data folder \a user, with no
// cache folder chosen; what was set before comes back at the end.
class CacheFoldersFirstStart
{
public:
    explicit CacheFoldersFirstStart(const QString& user)
        : m_user(AppPaths::UserDataFolder()), m_title(AppPaths::ProgramTitle()),
          m_cache(GetProfileString(QStringLiteral("Main"), QStringLiteral("RecCachePath")))
    {
        AppPaths::SetUserDataFolder(user);
        AppPaths::SetProgramTitle(QStringLiteral("velmora"));
        AppPaths::ResetAppDataFolder();
        WriteProfileString(QStringLiteral("Main"), QStringLiteral("RecCachePath"), QString());
    }
    ~CacheFoldersFirstStart()
    {
        AppPaths::SetUserDataFolder(m_user);
        AppPaths::SetProgramTitle(m_title);
        AppPaths::ResetAppDataFolder();
        WriteProfileString(QStringLiteral("Main"), QStringLiteral("RecCachePath"), m_cache);
    }
    CacheFoldersFirstStart(const CacheFoldersFirstStart&) = delete;
    CacheFoldersFirstStart& operator=(const CacheFoldersFirstStart&) = delete;

private:
    const QString m_user;
    const QString m_title;
    const QString m_cache;
};

} // namespace

TEST(CacheFolders, JournalsOfFormerFoldersAreFoundUntilNoneIsLeft)
{
    const QString current = vmtest::MakeTempFolder(QStringLiteral("current"));
    const QString old = vmtest::MakeTempFolder(QStringLiteral("old"));
    const QString empty = vmtest::MakeTempFolder(QStringLiteral("empty"));
    // A drive not mounted yet: its folder is not there.
    const QString unmounted = vmtest::MakeTempFolder(QStringLiteral("drive")) + QStringLiteral("/RecCache");
    for (const QString& folder : {old, old + u'/', empty, unmounted, current})
        AppFolders::RememberFormerRecordCacheFolder(folder);
    EXPECT_EQ(Former(), old + u'\n' + empty + u'\n' + unmounted + u'\n' + current + u'\n');

    const QString a = Journal(current, QStringLiteral("2024-05-01__10-00-00"));
    const QString b = Journal(old, QStringLiteral("2024-04-30__09-00-00"));
    const QString c = Journal(old, QStringLiteral("2024-05-02__08-00-00"));
    EXPECT_EQ(AppFolders::FindJournalsOfCacheFolders(current), (QStringList{b, a, c}));
    // The current folder is looked in anyway; the empty one is forgotten,
    // the one still holding journals kept, and so is the one out of reach.
    EXPECT_EQ(Former(), old + u'\n' + unmounted + u'\n');

    QFile::remove(b);
    QFile::remove(c);
    EXPECT_EQ(AppFolders::FindJournalsOfCacheFolders(current), QStringList{a});
    EXPECT_EQ(Former(), unmounted + u'\n');

    // Mounted at last: its journal is found, and once it holds none the
    // folder is forgotten.
    ASSERT_TRUE(QDir().mkpath(unmounted));
    const QString d = Journal(unmounted, QStringLiteral("2024-04-01__07-00-00"));
    EXPECT_EQ(AppFolders::FindJournalsOfCacheFolders(current), (QStringList{d, a}));
    QFile::remove(d);
    EXPECT_EQ(AppFolders::FindJournalsOfCacheFolders(current), QStringList{a});
    EXPECT_TRUE(Former().isEmpty());
    // Without a cache folder of its own a start still looks in the former ones.
    AppFolders::RememberFormerRecordCacheFolder(current);
    EXPECT_EQ(AppFolders::FindJournalsOfCacheFolders(QString()), QStringList{a});
}

namespace {

// Three seconds recorded into \a cache, with their journal, the power going
// during the recording: what \a disk logged ends there. The frames the
// document took.
LONGLONG RecordUntilThePowerGoes(SimPowerCutDisk& disk, const QString& cache)
{
    constexpr int kRate = 500;
    storagetest::FakeApp app(cache);
    auto* driver = new storagetest::FakeDriver(app.clock, 4, kRate);
    app.driver = driver;
    Recorder recorder;
    app.recorder = &recorder;
    storagetest::FakeView view;
    driver->PushFrames(150);
    EXPECT_EQ(recorder.StartRecorder(&view), 1);
    CVmDoc doc;
    EXPECT_EQ(doc.StartRecord(), 1);
    LONGLONG written = 0;
    if (doc.m_Chunks.GetSize() == 1) {
        storagetest::RecordSeconds(app, *driver, recorder, 3, kRate, 20, [&doc] { doc.WriteSync(); });
        recorder.WaitForSync();
        written = doc.m_Chunks[0]->m_nLength;
    }
    disk.Stop();
    doc.StopRecord();
    recorder.StopRecorder(&view);
    driver->Release();
    return written;
}

// After a power cut \a folders are there, and the record of \a written
// frames comes back from its journal in \a cache, short of at most a
// second.
void ExpectTheRecordThroughAPowerCut(SimPowerCutDisk& disk, const QStringList& folders,
                                     const QString& cache, LONGLONG written)
{
    std::mt19937 random(2);
    disk.Rebuild(disk.Position(), SimPowerCutDisk::Cut::dropped, random);
    for (const QString& folder : folders)
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    const QStringList journals = FindAutoSaveJournals(cache);
    ASSERT_EQ(journals.size(), 1) << "the journal went with its folder";
    storagetest::FakeApp app(cache);
    CVmDoc doc;
    ASSERT_EQ(RecoverAutoSave(doc, journals[0]), JournalRecovery::restored);
    ASSERT_EQ(doc.m_Chunks.GetSize(), 1);
    EXPECT_GE(doc.m_Chunks[0]->m_nLength, written - 500) << "of " << written;
    doc.SetModifiedFlag(false);
}

} // namespace

// The first start makes its folders in a data folder that did not exist; a
// recording follows at once. A power cut then keeps the folders and what
// the recorder and the journal made durable in them: the record comes back
// from its journal, short of at most a second.
TEST(CacheFolders, TheFoldersOfAFirstStartKeepWhatIsRecordedThroughAPowerCut)
{
    const QString root = vmtest::MakeTempFolder(QStringLiteral("disk"));
    const CacheFoldersFirstStart firstStart(root + QStringLiteral("/home/.local/share"));
    SimPowerCutDisk disk(root);
    const QString appData = AppFolders::CreateAppDataFolder();
    const QString cache = AppFolders::ResolveRecordCacheFolder(appData);
    const QString autoSave = AppFolders::CreateAutoSaveFolder(appData);
    ASSERT_FALSE(cache.isEmpty());
    ASSERT_FALSE(autoSave.isEmpty());
    const LONGLONG written = RecordUntilThePowerGoes(disk, cache);
    ExpectTheRecordThroughAPowerCut(disk, {appData, cache, autoSave}, cache, written);
}

// A first start that made its folders but ended before it synced their
// parents left them to the system's cache, where the next start finds
// them: it makes them durable, and what it then records into them comes
// through a power cut.
TEST(CacheFolders, FoldersAFirstStartLeftUnsyncedAreMadeDurableByTheNext)
{
    const QString root = vmtest::MakeTempFolder(QStringLiteral("disk"));
    const CacheFoldersFirstStart firstStart(root + QStringLiteral("/home/.local/share"));
    SimPowerCutDisk disk(root);
    const QString appData = AppPaths::AppDataFolder();
    const QString cache = appData + QStringLiteral("/RecCache");
    const QString autoSave = appData + QStringLiteral("/AutoSave");
    // Each folder made, the sync of its parent never done: one more is made
    // at each try.
    CFile::SetFaultHook(
        [](CFile::Fault fault, const QString&) { return fault == CFile::Fault::FolderFlush ? EIO : 0; });
    for (const QString& folder : {cache, autoSave}) {
        for (int level = 0; level < 8 && !QFileInfo(folder).isDir(); ++level)
            CFile::MakeFolders(folder);
    }
    CFile::SetFaultHook({});
    ASSERT_TRUE(QFileInfo(cache).isDir() && QFileInfo(autoSave).isDir());

    // The next start.
    ASSERT_EQ(AppFolders::CreateAppDataFolder(), appData);
    ASSERT_EQ(AppFolders::ResolveRecordCacheFolder(appData), cache);
    ASSERT_EQ(AppFolders::CreateAutoSaveFolder(appData), autoSave);
    DurableQueue queue;
    AppFolders::SyncProgramFolders({cache, autoSave}, queue);
    queue.Wait();
    const LONGLONG written = RecordUntilThePowerGoes(disk, cache);
    ExpectTheRecordThroughAPowerCut(disk, {appData, cache, autoSave}, cache, written);
}
