// A record in progress survives its process: a child (child/) records
// through the real recorder and a document with its journal, reports what
// reached its files, and is killed with SIGKILL; the next start rebuilds the
// document from the journal with every frame, mark and event reported,
// also when the disk made nothing durable meanwhile.

#include "core/strings/StringTable.h"
#include "storage/CVmDoc.h"
#include "storage/JournalRecovery.h"
#include "storage/Recorder.h"
#include "tests/storage/DocumentTestSupport.h"
#include "tests/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>

using namespace storagetest;

namespace {

constexpr int kChannels = 8;   // as the child records
constexpr double kRate = 500;

} // namespace

class CrashRecovery : public ::testing::TestWithParam<bool>
{
};

INSTANTIATE_TEST_SUITE_P(Disk, CrashRecovery, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& disk) {
                             return disk.param ? "Stuck" : "Working";
                         });

TEST_P(CrashRecovery, AKilledRecordIsRebuiltWithEverythingThatReachedItsFiles)
{
    const QString cache = vmtest::MakeTempFolder(QStringLiteral("cache"));
    QProcess child;
    QStringList arguments{cache};
    if (GetParam())
        arguments << QStringLiteral("--stuck-disk");
    child.start(QStringLiteral(CRASH_CHILD_PATH), arguments);
    ASSERT_TRUE(child.waitForStarted());

    QString out;
    const long long reported = KillAfterWritten(child, out, 6000); // SIGKILL, wherever it is
    ASSERT_GE(reported, 6000) << out.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    std::vector<float> marks;
    QStringList events;
    for (const QString& line : out.split(u'\n')) {
        if (line.startsWith(QLatin1String("mark ")))
            marks.push_back(line.mid(5).toFloat());
        else if (line.startsWith(QLatin1String("event ")))
            events.append(line.mid(6));
    }
    ASSERT_GT(marks.size(), 100u);
    ASSERT_GT(events.size(), 20);

    // The next start.
    FakeApp app(cache);
    const QStringList journals = FindAutoSaveJournals(cache);
    ASSERT_EQ(journals.size(), 1);
    CVmDoc doc;
    ASSERT_EQ(RecoverAutoSave(doc, journals[0]), JournalRecovery::restored);
    ASSERT_EQ(doc.m_Chunks.GetSize(), 1);
    CChunk* chunk = doc.m_Chunks[0];
    EXPECT_GE(chunk->m_nLength, reported) << "every frame reported written";
    EXPECT_EQ(chunk->m_nLeftMargin, 100);
    // Nothing that was not written: the frames are the driver's, in order.
    const QByteArray frames = documenttest::ChunkData(chunk);
    ASSERT_EQ(frames.size(), qsizetype(chunk->m_nLength) * kChannels * 2);
    const auto* samples = reinterpret_cast<const std::int16_t*>(frames.constData());
    const std::int64_t first = 150 - 100;
    for (std::int64_t f = 0; f < chunk->m_nLength; f += 97) {
        for (int c = 0; c < kChannels; ++c)
            ASSERT_EQ(samples[f * kChannels + c], std::int16_t(Sample(first + f, c))) << f;
    }
    EXPECT_NEAR((chunk->m_timeEnd - chunk->m_timeStart).GetTotalSeconds(),
                chunk->GetSampleCount() / kRate, 1e-6);
    for (const float mark : marks) {
        EXPECT_EQ(std::count(chunk->m_syncValues.begin(), chunk->m_syncValues.end(), mark), 1)
            << "mark " << mark;
    }
    for (const QString& label : events) {
        int found = 0;
        for (qsizetype i = 0; i < doc.m_Events.GetSize(); ++i)
            found += doc.m_Events[i]->m_strLabel == label;
        EXPECT_EQ(found, 1) << label.toStdString();
    }
    EXPECT_TRUE(doc.IsModified());
    // Its windows say what became of it, in either language.
    const QString date = doc.m_StartTime.Format(QStringLiteral(" %d.%m.%Y"));
    EXPECT_EQ(doc.GetCaption(), QStringLiteral("New EEG (rebuilt after a crash) *") + date);
    SetUILanguage(LANG_RUSSIAN, SUBLANG_DEFAULT);
    EXPECT_EQ(doc.GetCaption(), QStringLiteral("Новая ЭЭГ (восстановлена после сбоя) *") + date);
    SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT);

    // The rebuilt record saves like any other, and is a record file then:
    // the windows hear of their new title.
    QString shown;
    QObject::connect(&doc, &CDocument::titleChanged, [&] { shown = doc.GetCaption(); });
    const QString path = vmtest::MakeTempFolder() + QStringLiteral("/rebuilt.tarvik_eeg");
    ASSERT_TRUE(doc.OnSaveDocument(path));
    EXPECT_EQ(documenttest::ChunkData(doc.m_Chunks[0]), frames);
    EXPECT_EQ(shown, QStringLiteral("rebuilt.tarvik_eeg") + date);
}
