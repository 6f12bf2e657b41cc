// A save on a disk that holds every call making data durable: the calls
// run away from the window's thread, which runs what is posted to it
// meanwhile, with the save's window up and showing the wait; once let go
// the file is the record's, and a call that fails or a Cancel meanwhile
// leaves the earlier file as it was.

#include "core/messages/CScriptedPrompts.h"
#include "platform/CFile.h"
#include "storage/CVmDoc.h"
#include "storage/ui/CProgressDlg.h"
#include "tests/storage/DocumentTestSupport.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>

#include <cerrno>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace documenttest;
using namespace storagetest;

namespace {

// The save's window while it shows.
CProgressDlg* ShownProgress()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dlg = qobject_cast<CProgressDlg*>(widget); dlg && dlg->isVisible())
            return dlg;
    }
    return nullptr;
}

// Holds each durable call made away from the window's thread until that
// thread has run a call posted to it. For the calls on the target's files
// the posted call notes what the window showed and what the target held,
// and answers: 0 lets the call run, an errno fails it (it may press
// Cancel first). Durable calls made on the window's thread are noted and
// run.
class SaveDisk
{
public:
    struct Held {
        QString path;
        bool waitShown = false;   // the save's window up, its bar busy
        bool cancellable = false; // its Cancel enabled
        QByteArray target;        // the target's bytes
    };
    // Answers the \a index-th held call on the target's files.
    using Answer = std::function<int(int index, CProgressDlg* window)>;

    SaveDisk(const QString& target, Answer answer)
        : m_target(target), m_folder(QFileInfo(target).absolutePath()), m_answer(std::move(answer)),
          m_window(std::this_thread::get_id())
    {
        CFile::SetFaultHook([this](CFile::Fault fault, const QString& path) { return OnCall(fault, path); });
    }
    ~SaveDisk()
    {
        // The settings' own saver may still wait for its answer.
        while (!vmtest::PumpEventsUntil([this] {
            std::lock_guard lock(m_mutex);
            return m_waiting == 0;
        })) {
        }
        CFile::SetFaultHook({});
    }
    SaveDisk(const SaveDisk&) = delete;
    SaveDisk& operator=(const SaveDisk&) = delete;

    QStringList OnWindowThread()
    {
        std::lock_guard lock(m_mutex);
        return m_onWindowThread;
    }
    // Read on the window's thread, which alone writes it.
    const std::vector<Held>& HeldCalls() const { return m_held; }

private:
    int OnCall(CFile::Fault fault, const QString& path)
    {
        if (fault != CFile::Fault::Flush && fault != CFile::Fault::FolderFlush
            && fault != CFile::Fault::DurableWrite)
            return 0;
        std::unique_lock lock(m_mutex);
        if (std::this_thread::get_id() == m_window) {
            m_onWindowThread << path;
            return 0;
        }
        const bool ours = path.startsWith(m_target) || path == m_folder;
        bool answered = false;
        int result = 0;
        ++m_waiting;
        QMetaObject::invokeMethod(
            qApp,
            [&, this] {
                int answer = 0;
                if (ours) {
                    CProgressDlg* window = ShownProgress();
                    Held held{path};
                    held.waitShown = window && window->GetProgressBar()->maximum() == 0;
                    held.cancellable = window && window->GetCancelButton()->isEnabled();
                    held.target = vmtest::ReadFile(m_target);
                    answer = m_answer ? m_answer(int(m_held.size()), window) : 0;
                    m_held.push_back(held);
                }
                std::lock_guard done(m_mutex);
                result = answer;
                answered = true;
                --m_waiting;
                m_answered.notify_all();
            },
            Qt::QueuedConnection);
        m_answered.wait(lock, [&] { return answered; });
        return result;
    }

    const QString m_target;
    const QString m_folder;
    const Answer m_answer;
    const std::thread::id m_window;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    int m_waiting = 0;
    QStringList m_onWindowThread;
    std::vector<Held> m_held;
};

class SlowDiskSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = vmtest::MakeTempFolder();
        CProgressDlg::Install();
        // A saved record with a chunk the file does not hold yet.
        FillRecorded(doc, folder);
        earlierPath = folder + "/rec.tarvik_eeg";
        ASSERT_TRUE(doc.OnSaveDocument4(earlierPath));
        earlier = ReadAll(earlierPath);
        doc.m_Chunks.Add(NewChunk(WriteChunkFile(folder + "/c.chunk", 0, 900, 3), 0, 900, 3,
                                  COleDateTime(2024, 3, 5, 10, 5, 0)));
        doc.SetModifiedFlag(true);
    }
    void TearDown() override { SetSaveProgressFactory({}); }

    // The target of a save under the record's name, or over another file
    // that holds an earlier record.
    QString Target(bool sameName)
    {
        if (sameName)
            return earlierPath;
        const QString other = folder + "/other.tarvik_eeg";
        QFile::remove(other);
        EXPECT_TRUE(QFile::copy(earlierPath, other));
        return other;
    }

    FakeApp app;
    QString folder;
    CVmDoc doc;
    QString earlierPath;
    QByteArray earlier;
};

} // namespace

TEST_F(SlowDiskSave, TheWindowAnswersWhileTheDiskHoldsTheSaveAndTheFileIsTheRecordOnceLetGo)
{
    for (const bool sameName : {true, false}) {
        SCOPED_TRACE(sameName ? "same name" : "another file");
        const QString target = Target(sameName);
        {
            SaveDisk disk(target, {});
            ASSERT_TRUE(doc.OnSaveDocument4(target));
            EXPECT_TRUE(disk.OnWindowThread().isEmpty()) << disk.OnWindowThread().join(u' ').toStdString();
            // The runs, the block's image and its back-offset, and for a new
            // file the folder of its name.
            const std::vector<SaveDisk::Held>& held = disk.HeldCalls();
            ASSERT_EQ(held.size(), sameName ? 3u : 4u);
            for (size_t i = 0; i < held.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_TRUE(held[i].waitShown);
                // Cancel counts until the block goes in.
                EXPECT_EQ(held[i].cancellable, i == 0);
                // The earlier file stays whole until the new one is durable
                // and has its name.
                if (sameName) {
                    EXPECT_TRUE(held[i].target.startsWith(earlier));
                } else if (held[i].path != folder) {
                    EXPECT_EQ(held[i].target, earlier);
                }
            }
        }
        EXPECT_EQ(ShownProgress(), nullptr);
        EXPECT_EQ(doc.GetPathName(), target);
        EXPECT_FALSE(doc.IsModified());
        // (Read beside the record, which holds the file.)
        CVmDoc reopened;
        reopened.m_bQuiet = 1;
        ASSERT_TRUE(reopened.OpenContainer(target));
        ASSERT_EQ(reopened.m_Chunks.GetSize(), doc.m_Chunks.GetSize());
        EXPECT_EQ(ChunkData(reopened.m_Chunks[reopened.m_Chunks.GetSize() - 1]), FrameBytes(900, 3));
        EXPECT_EQ(Image(reopened), Image(doc));
        // The next save starts from the record as saved.
        doc.m_Chunks.Add(NewChunk(folder + "/c.chunk", 0, 900, 3, COleDateTime(2024, 3, 5, 10, 6, 0)));
        doc.SetModifiedFlag(true);
        earlierPath = target;
        earlier = ReadAll(target);
    }
}

TEST_F(SlowDiskSave, ACallThatFailsOrACancelWhileTheDiskHoldsTheSaveLeavesTheEarlierFile)
{
    struct Case {
        const char* name;
        bool sameName;
        int at;     // the held call answered
        int answer; // an errno, or 0: Cancel pressed
    };
    const Case cases[] = {
        {"the runs fail", true, 0, EIO},
        {"the block fails", false, 1, ENOSPC},
        {"the back-offset fails", true, 2, EIO},
        {"cancelled while the runs wait", true, 0, 0},
        {"cancelled, another file", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = Target(c.sameName);
        const QByteArray before = ReadAll(target);
        const QByteArray image = Image(doc);
        CScriptedPrompts prompts(vmtest::FailTest);
        if (c.answer != 0)
            prompts.ExpectMessageBox(QStringLiteral("The record cannot be saved to ") + target, IDOK);
        bool answered = false;
        SaveDisk disk(target, [&](int index, CProgressDlg* window) {
            if (index != c.at)
                return 0;
            answered = true;
            if (c.answer == 0 && window)
                window->GetCancelButton()->click();
            return c.answer;
        });
        EXPECT_FALSE(doc.OnSaveDocument4(target));
        EXPECT_TRUE(answered);
        EXPECT_TRUE(prompts.AllAnswered());
        EXPECT_TRUE(disk.OnWindowThread().isEmpty()) << disk.OnWindowThread().join(u' ').toStdString();
        EXPECT_EQ(ReadAll(target), before);
        EXPECT_FALSE(QFileInfo::exists(target + ".partial"));
        EXPECT_EQ(doc.GetPathName(), earlierPath);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(Image(doc), image);
    }
}
