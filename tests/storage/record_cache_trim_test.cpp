// The trim of the record cache folder at exit: the limit's boundary, the
// order by age whatever the kind, what it never deletes (a user's file, a
// folder, the files an open record or a journal left for the next start
// still needs, a file being written), and a deletion that fails.

#include "platform/CFile.h"
#include "storage/CVmDoc.h"
#include "storage/JournalFormat.h"
#include "storage/RecordCacheTrim.h"
#include "tests/storage/DocumentTestSupport.h"
#include "tests/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace documenttest;

namespace {

constexpr qint64 kGB = 1000000000;

class RecordCacheTrim : public ::testing::Test
{
protected:
    void SetUp() override { folder = vmtest::MakeTempFolder(QStringLiteral("cache")); }

    // A sparse file of \a size bytes written \a daysAgo days ago.
    QString Make(const QString& name, qint64 size, int daysAgo)
    {
        const QString path = folder + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.resize(size));
        file.close();
        SetAge(path, daysAgo);
        return path;
    }
    static void SetAge(const QString& path, int daysAgo)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-daysAgo),
                                     QFileDevice::FileModificationTime));
    }

    // The names left in the folder, by name.
    QStringList Left() const { return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }

    QString folder;
};

// A trim whose deletions of the named files fail.
class FailingTrim final : public CRecordCacheTrim
{
public:
    FailingTrim(const QString& folder, QStringList failing)
        : CRecordCacheTrim(folder), m_failing(std::move(failing))
    {
    }

protected:
    bool RemoveFile(const QString& path) override
    {
        return !m_failing.contains(QFileInfo(path).fileName()) && CRecordCacheTrim::RemoveFile(path);
    }

private:
    QStringList m_failing;
};

} // namespace

TEST_F(RecordCacheTrim, AFolderAtTheLimitStaysAndOneByteMoreDeletesTheOldest)
{
    Make(QStringLiteral("new.chunk"), 3 * kGB, 1);
    Make(QStringLiteral("old.chunk"), 3 * kGB, 3);
    Make(QStringLiteral("mid.chunk"), 4 * kGB, 2);
    EXPECT_TRUE(TrimRecordCache(folder, 10 * kGB).isEmpty());
    EXPECT_EQ(Left().size(), 3);

    EXPECT_EQ(TrimRecordCache(folder, 10 * kGB - 1), QStringList({folder + "/old.chunk"}));
    EXPECT_EQ(Left(), QStringList({"mid.chunk", "new.chunk"}));
}

TEST_F(RecordCacheTrim, TheCachesKindsGoStrictlyByAgeAndNothingElse)
{
    // Oldest first; the user's files are the oldest and largest of all.
    Make(QStringLiteral("notes.txt"), 50 * kGB, 30);
    Make(QStringLiteral("a.chunk.bak"), 50 * kGB, 30);
    QDir(folder).mkdir(QStringLiteral("old.chunk"));
    Make(QStringLiteral("24-03-05__10-00-00.wmv"), kGB, 9);
    Make(QStringLiteral("2024-03-05__10-00-00.autosave_data"), kGB, 8); // no entry in it
    Make(QStringLiteral("b.SYNC"), kGB, 7);
    Make(QStringLiteral("c.chunk"), kGB, 6);
    Make(QStringLiteral("clip_tmp.wmv"), kGB, 5);
    Make(QStringLiteral("d.wmv_recovery_2"), kGB, 4);
    Make(QStringLiteral("e.chunk"), kGB, 3);
    Make(QStringLiteral("e.sync"), kGB, 3);

    const QStringList deleted = TrimRecordCache(folder, 3 * kGB);
    QStringList names;
    for (const QString& path : deleted)
        names << QFileInfo(path).fileName();
    EXPECT_EQ(names, QStringList({"24-03-05__10-00-00.wmv", "2024-03-05__10-00-00.autosave_data",
                                  "b.SYNC", "c.chunk", "clip_tmp.wmv"}));
    EXPECT_EQ(Left(), QStringList({"a.chunk.bak", "d.wmv_recovery_2", "e.chunk", "e.sync", "notes.txt",
                                   "old.chunk"}));
}

TEST_F(RecordCacheTrim, AFailedDeletionCountsAsDoneAndTheTrimGoesOn)
{
    Make(QStringLiteral("a.chunk"), 2 * kGB, 4);
    Make(QStringLiteral("b.chunk"), 2 * kGB, 3);
    Make(QStringLiteral("c.chunk"), 2 * kGB, 2);
    Make(QStringLiteral("d.chunk"), 2 * kGB, 1);
    FailingTrim trim(folder, {QStringLiteral("a.chunk")});
    EXPECT_EQ(trim.Trim(4 * kGB), QStringList({folder + "/b.chunk"}));
    EXPECT_EQ(Left(), QStringList({"a.chunk", "c.chunk", "d.chunk"}));

    // An empty or missing folder is left alone.
    EXPECT_TRUE(TrimRecordCache(vmtest::MakeTempFolder(), 0).isEmpty());
    EXPECT_TRUE(TrimRecordCache(folder + "/none", 0).isEmpty());
}

TEST_F(RecordCacheTrim, WhatARecordStillNeedsStays)
{
    storagetest::FakeApp app(folder);
    // An open record: its chunk with the sync file beside it, and its video.
    CVmDoc open;
    FillRecorded(open, folder);
    Make(QStringLiteral("a.sync"), 10, 20);
    const QString video = Make(QStringLiteral("v.wmv"), 10, 20);
    auto* segment = new CVideoSegment;
    segment->m_avi = video;
    open.m_Videos.Add(segment);

    // A record whose journal was left for the next start, naming its chunk.
    QString journal;
    {
        CVmDoc left;
        left.m_Chunks.Add(NewChunk(Make(QStringLiteral("left.chunk"), 1000, 20), 0, 10, 2));
        left.AutoSave(journal::kRecoveryPoint, QString());
        journal = left.GetJournalPath();
        ASSERT_FALSE(journal.isEmpty());
        left.DetachJournal();
    }
    // As at the exit: the journals kept are closed before the trim.
    app.WaitUntilDurable();
    SetAge(journal, 20);
    // A chunk another handle still writes.
    const QString recording = Make(QStringLiteral("recording.chunk"), 10, 20);
    CFile writer;
    ASSERT_TRUE(writer.Open(recording, CFile::modeWrite | CFile::shareDenyWrite));
    Make(QStringLiteral("old.chunk"), 10, 10);

    const QStringList deleted = TrimRecordCache(folder, 0, {&open});
    EXPECT_EQ(deleted, QStringList({folder + "/old.chunk"}));
    EXPECT_TRUE(QFileInfo::exists(journal));
    for (const char* name : {"a.chunk", "a.sync", "b.chunk", "v.wmv", "left.chunk", "recording.chunk"})
        EXPECT_TRUE(QFileInfo::exists(folder + u'/' + QLatin1String(name))) << name;

    // Without the record and the writer, everything may go, the journal
    // too once it names nothing it can rebuild.
    writer.Close();
    QFile::resize(journal, 3);
    EXPECT_EQ(TrimRecordCache(folder, 0).size(), 7);
    EXPECT_TRUE(Left().isEmpty()) << Left().join(u' ').toStdString();
}
