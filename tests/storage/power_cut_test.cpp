// A power cut at any point of a working session: a 10 s recording into a
// cache folder that did not exist, a Save As, undoable actions, a save
// under the same name and a Save As over another record are logged through
// the file layer; the folder is then rebuilt as a cut at each sync (both
// sides) and between syncs could have left it, the machine restarting with
// its clock behind, and start-up recovery and opening run on every state.

#include "simulators/SimPowerCutDisk.h"
#include "storage/CVmDoc.h"
#include "storage/JournalFormat.h"
#include "storage/ChunkFileHeader.h"
#include "storage/JournalRecovery.h"
#include "storage/CSyncFile.h"
#include "storage/Recorder.h"
#include "tests/storage/DocumentTestSupport.h"
#include "tests/storage/QuietPrompts.h"
#include "tests/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

using namespace storagetest;

namespace {

constexpr int kChannels = 4;
constexpr int kRate = 500;
constexpr int kFramesPerPoll = 20;

// What a document holds, to tell saved versions apart.
QString Fingerprint(const CVmDoc& doc)
{
    LONGLONG frames = 0;
    for (qsizetype i = 0; i < doc.m_Chunks.GetSize(); ++i)
        frames += doc.m_Chunks[i]->m_nLength;
    return QStringLiteral("%1 chunks, %2 frames, %3 events")
        .arg(doc.m_Chunks.GetSize())
        .arg(frames)
        .arg(doc.m_Events.GetSize());
}

struct Save {
    QString path;
    qsizetype begin, end; // ops of the save
    QString fingerprint;
};

struct Session {
    QString root, cache, saves;
    qsizetype recordBegin = 0, recordEnd = 0;
    std::int64_t firstFrame = 0; // the recorder's frame at the chunk's first
    std::vector<std::pair<qsizetype, LONGLONG>> written; // op, frames in the chunk file
    std::vector<std::pair<qsizetype, qsizetype>> actions; // op after the action, events then
    std::vector<Save> saves_;
    std::set<float> marks;                   // sync values written
    std::set<std::pair<double, QString>> events; // every event added: time, label
};

void RunSession(SimPowerCutDisk& disk, Session& session)
{
    FakeApp app(session.cache);
    QuietPrompts prompts;
    auto* driver = new FakeDriver(app.clock, kChannels, kRate);
    app.driver = driver;
    auto recorder = std::make_unique<Recorder>();
    app.recorder = recorder.get();
    FakeView view;
    driver->PushFrames(150);
    ASSERT_EQ(recorder->StartRecorder(&view), 1);

    auto save = [&](CVmDoc& doc, const QString& path) {
        const qsizetype begin = disk.Position();
        ASSERT_TRUE(doc.OnSaveDocument4(path));
        session.saves_.push_back({path, begin, disk.Position(), Fingerprint(doc)});
    };
    {
        // The record that a later Save As replaces.
        CVmDoc other;
        documenttest::FillRecorded(other, vmtest::MakeTempFolder(QStringLiteral("other")));
        for (qsizetype i = 0; i < other.m_Events.GetSize(); ++i)
            session.events.emplace(other.m_Events[i]->m_time.m_dt, other.m_Events[i]->m_strLabel);
        for (qsizetype i = 0; i < other.m_Chunks.GetSize(); ++i)
            session.marks.insert(other.m_Chunks[i]->m_syncValues.begin(), other.m_Chunks[i]->m_syncValues.end());
        save(other, session.saves + QStringLiteral("/other.tarvik_eeg"));
    }

    CVmDoc doc;
    session.recordBegin = disk.Position();
    ASSERT_EQ(doc.StartRecord(), 1);
    session.firstFrame = recorder->GetRecordChunkStartFrame(0) - doc.m_Chunks[0]->m_nLeftMargin;
    const std::int64_t startFrame = recorder->GetRecordChunkStartFrame(0);
    for (int poll = 0; poll < 10 * kRate / kFramesPerPoll; ++poll) {
        driver->PushFrames(kFramesPerPoll);
        app.clock.Advance(1000 * kFramesPerPoll / kRate);
        if (poll % 10 == 5) {
            const std::int64_t frame = recorder->GetFramePosition() + kFramesPerPoll / 2;
            driver->Mark(double(frame));
            session.marks.insert(float(frame - startFrame));
        }
        if (poll % 20 == 7) {
            CVmEvent event;
            event.m_strLabel = QStringLiteral("during the record %1").arg(poll);
            event.m_strComment = QString(300, u'c'); // records across pieces of the disk
            recorder->AddEvent(&event);
            session.events.emplace(event.m_time.m_dt, event.m_strLabel);
        }
        recorder->Poll();
        doc.WriteSync();
        // A disk that keeps up: what the poll asked for is durable before the next.
        recorder->WaitForSync();
        session.written.emplace_back(disk.Position(),
                                     (recorder->GetChunkFileSize() - doc.m_Chunks[0]->m_nFileOffset)
                                         / (2 * kChannels));
    }
    doc.StopRecord();
    app.WaitUntilDurable();
    session.recordEnd = disk.Position();

    save(doc, session.saves + QStringLiteral("/record.tarvik_eeg"));
    const COleDateTime start = doc.m_Chunks[0]->m_timeStart;
    for (int action = 0; action < 25; ++action) {
        doc.AutoSave(journal::kBeforeAction, QStringLiteral("Undo insert event"));
        const COleDateTime time = start + COleDateTimeSpan(0, 0, 0, action % 10);
        doc.m_Events.InsertSorted(documenttest::NewEvent(time, QString::number(action).toLatin1().constData()));
        session.events.emplace(time.m_dt, QString::number(action));
        doc.AutoSave(journal::kAfterAction, QStringLiteral("Redo insert event"));
        app.WaitUntilDurable();
        session.actions.emplace_back(disk.Position(), doc.m_Events.GetSize());
        if (action == 11)
            save(doc, doc.GetPathName());
    }
    save(doc, session.saves + QStringLiteral("/other.tarvik_eeg"));
    recorder->StopRecorder(&view);
    recorder.reset();
    driver->Release();
}

} // namespace

TEST(PowerCut, EveryStateACutLeavesRecoversWhatWasMadeDurable)
{
    Session session;
    const PowerCutFolder folder(QStringLiteral("power-cut"));
    session.root = folder.Path();
    session.cache = session.root + QStringLiteral("/cache/records");
    session.saves = session.root + QStringLiteral("/saves");
    SimPowerCutDisk disk(session.root);
    // The saves folder is there before the session, as a user's would be.
    ASSERT_TRUE(CFile::MakeFolders(session.saves));
    RunSession(disk, session);
    disk.Stop();
    if (HasFatalFailure())
        return;

    // Cut points: each sync, both sides, and half way between syncs.
    std::vector<qsizetype> cuts;
    qsizetype previousSync = 0;
    for (qsizetype i = 0; i < disk.Position(); ++i) {
        if (!disk.IsSync(i))
            continue;
        if (i - previousSync > 2)
            cuts.push_back((previousSync + i) / 2);
        cuts.push_back(i);
        cuts.push_back(i + 1);
        previousSync = i;
    }
    cuts.push_back(disk.Position());

    // The stop's sync: the last of the chunk file while recording.
    qsizetype stopSync = -1;
    for (qsizetype i = session.recordBegin; i < session.recordEnd; ++i) {
        const SimPowerCutDisk::Op& op = disk.Ops()[size_t(i)];
        if (op.kind == CFile::Change::Flush && op.path.endsWith(QLatin1String(".chunk")))
            stopSync = i;
    }
    ASSERT_GT(stopSync, 0);

    std::mt19937 random(2026);
    int states = 0;
    int recordStates = 0;
    double worstLoss = 0;
    for (const qsizetype at : cuts) {
        for (const auto cut : {SimPowerCutDisk::Cut::dropped, SimPowerCutDisk::Cut::prefix,
                               SimPowerCutDisk::Cut::subset}) {
            disk.Rebuild(at, cut, random);
            ++states;
            const std::string where = "cut before op " + std::to_string(at) + ", kind "
                                      + std::to_string(int(cut));
            FakeApp app(session.cache);
            QuietPrompts prompts;

            // Start-up recovery.
            qsizetype restoredEvents = -1;
            LONGLONG restoredFrames = -1;
            for (const QString& journal : FindAutoSaveJournals(session.cache)) {
                CVmDoc doc;
                if (RecoverAutoSave(doc, journal) != JournalRecovery::restored)
                    continue;
                restoredEvents = std::max(restoredEvents, doc.m_Events.GetSize());
                // No mark or event that was not written.
                for (qsizetype i = 0; i < doc.m_Events.GetSize(); ++i) {
                    const CVmEvent* event = doc.m_Events[i];
                    ASSERT_TRUE(session.events.count({event->m_time.m_dt, event->m_strLabel}))
                        << where << ", event " << event->m_strLabel.toStdString();
                }
                if (doc.m_Chunks.GetSize() == 0)
                    continue;
                CChunk* chunk = doc.m_Chunks[0];
                for (const float mark : chunk->m_syncValues)
                    ASSERT_TRUE(session.marks.count(mark)) << where << ", mark " << mark;
                restoredFrames = chunk->m_nLength;
                // No frame that the recorder did not write.
                const QByteArray bytes = documenttest::ChunkData(chunk);
                ASSERT_EQ(bytes.size(), qsizetype(chunk->m_nLength) * kChannels * 2) << where;
                const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.constData());
                for (LONGLONG f = 0; f < chunk->m_nLength; ++f) {
                    for (int c = 0; c < kChannels; ++c)
                        ASSERT_EQ(samples[f * kChannels + c],
                                  std::int16_t(Sample(session.firstFrame + f, c)))
                            << where << ", frame " << f;
                }
            }

            // The record lacks at most a second of what was written.
            if (at > session.recordBegin && at <= session.recordEnd) {
                ++recordStates;
                LONGLONG written = 0;
                for (const auto& [op, frames] : session.written) {
                    if (op <= at)
                        written = frames;
                }
                const LONGLONG lost = written - std::max<LONGLONG>(restoredFrames, 0);
                worstLoss = std::max(worstLoss, double(lost) / kRate);
                EXPECT_LE(lost, kRate) << where << ": " << restoredFrames << " of " << written;
                if (at == stopSync + 1 && cut == SimPowerCutDisk::Cut::dropped) {
                    EXPECT_EQ(restoredFrames, session.written.back().second) << "the whole record";
                }
            }
            // Every action whose undo point was taken is in the record.
            if (at > session.recordEnd) {
                qsizetype done = 0;
                for (const auto& [op, events] : session.actions) {
                    if (op <= at)
                        done = events;
                }
                if (at < session.saves_.back().end) {
                    EXPECT_GE(restoredEvents, done) << where;
                }
            }

            // Every save opens whole: the last one done, or one under way.
            std::map<QString, std::vector<const Save*>> byPath;
            for (const Save& save : session.saves_)
                byPath[save.path].push_back(&save);
            for (const auto& [path, saves] : byPath) {
                const Save* done = nullptr;
                const Save* underWay = nullptr;
                for (const Save* save : saves) {
                    if (save->end <= at)
                        done = save;
                    else if (save->begin < at)
                        underWay = save;
                }
                if (!done)
                    continue;
                CVmDoc opened;
                ASSERT_TRUE(opened.OnOpenDocument(path)) << where << ", " << path.toStdString();
                const QString print = Fingerprint(opened);
                EXPECT_TRUE(print == done->fingerprint || (underWay && print == underWay->fingerprint))
                    << where << ", " << path.toStdString() << ": " << print.toStdString();
            }
        }
    }
    // A closed session leaves no journal that a start would rebuild.
    disk.Rebuild(disk.Position(), SimPowerCutDisk::Cut::dropped, random);
    EXPECT_TRUE(FindAutoSaveJournals(session.cache).isEmpty());
    std::printf("power-cut states: %d (%d during the recording); worst loss %.3f s\n", states,
                recordStates, worstLoss);
}

namespace {

// The claim a sync of the chunk file made: op \a i of \a disk when it is one.
bool IsFramesClaim(const SimPowerCutDisk& disk, qsizetype i, const QString& path, ULONGLONG* claimed = nullptr)
{
    const SimPowerCutDisk::Op& op = disk.Ops()[size_t(i)];
    const bool write = op.kind == CFile::Change::Write || op.kind == CFile::Change::DurableWrite;
    if (op.path != path || !write || op.offset != ChunkFileHeader::kSizeOffset
        || op.data.size() != qsizetype(sizeof(ULONGLONG)))
        return false;
    if (claimed)
        std::memcpy(claimed, op.data.constData(), sizeof *claimed);
    return true;
}

// Three seconds recorded with a sync mark each second into a new cache
// folder, the changes logged and the record left open, as a cut during it
// finds it.
class PowerCutRecord : public testing::Test
{
protected:
    static constexpr int kSeconds = 3;

    void SetUp() override
    {
        FakeApp app(root + QStringLiteral("/cache"));
        RunningRecorder running(app, kChannels, kRate);
        EXPECT_TRUE(running.started);
        FakeDriver* const driver = running.driver;
        Recorder& recorder = running.recorder;
        const CRefPtr<CChunk> chunk(recorder.StartRecord());
        if (chunk) {
            path = chunk->m_strFileName;
            int polls = 0;
            RecordSeconds(app, *driver, recorder, kSeconds, kRate, kFramesPerPoll, [&] {
                if (++polls % (kRate / kFramesPerPoll) == 0)
                    driver->Mark(double(recorder.GetFramePosition()));
            });
            recorder.WaitForSync();
        }
        disk.Stop();
        recorder.StopRecord();
        ASSERT_FALSE(path.isEmpty());
    }

    // What a reader trusts of the chunk file after a cut before op \a at.
    ULONGLONG TrustedAfterCut(qsizetype at)
    {
        disk.Rebuild(at, SimPowerCutDisk::Cut::dropped, random);
        CFile file(path, CFile::modeRead | CFile::shareDenyNone);
        return ChunkFileHeader::TrustedSize(file);
    }

    const PowerCutFolder folder{QStringLiteral("claims")};
    const QString root = folder.Path();
    SimPowerCutDisk disk{root};
    std::mt19937 random{79};
    QString path; // the chunk file
};

} // namespace

// The header's claim of the frames a sync made durable holds as soon as it
// is written: a cut right after it keeps it, with no later sync of the
// chunk file (which a slow disk spends on the frames written meanwhile).
TEST_F(PowerCutRecord, TheClaimOfSyncedFramesIsDurableAsItIsWritten)
{
    int claims = 0;
    ULONGLONG last = 0;
    for (qsizetype i = 0; i < qsizetype(disk.Ops().size()); ++i) {
        ULONGLONG claimed = 0;
        if (!IsFramesClaim(disk, i, path, &claimed))
            continue;
        EXPECT_GT(claimed, last) << "op " << i;
        last = claimed;
        EXPECT_EQ(TrustedAfterCut(i + 1), claimed) << "cut right after the claim of op " << i;
        ++claims;
    }
    EXPECT_GE(claims, kSeconds * 1000 / Recorder::kSyncIntervalMs);
}

// The frames a sync of the chunk file made durable are claimed before the
// sync file's own sync: a cut while that one runs keeps them.
TEST_F(PowerCutRecord, TheClaimOfSyncedFramesDoesNotWaitForTheSyncFile)
{
    const QString syncPath = CSyncFile::PathForChunk(path);
    int cuts = 0;
    qsizetype framesSynced = -1; // the last sync of the chunk file
    for (qsizetype i = 0; i < qsizetype(disk.Ops().size()); ++i) {
        const SimPowerCutDisk::Op& op = disk.Ops()[size_t(i)];
        if (op.kind == CFile::Change::Flush && op.path == path)
            framesSynced = i;
        if (op.kind != CFile::Change::Flush || op.path != syncPath || framesSynced < 0)
            continue;
        // What that sync of the frames claims, wherever the claim lies.
        ULONGLONG claimed = 0;
        qsizetype claim = framesSynced + 1;
        while (claim < qsizetype(disk.Ops().size()) && !IsFramesClaim(disk, claim, path, &claimed))
            ++claim;
        // The power goes while the sync file's sync runs.
        EXPECT_EQ(TrustedAfterCut(i), claimed) << "cut in the sync of op " << i;
        ++cuts;
    }
    EXPECT_GE(cuts, kSeconds * 1000 / Recorder::kSyncIntervalMs);
}

namespace {

// A disk that loses power, in memory where the machine has it.
struct DiskInMemory {
    explicit DiskInMemory(const char* name) : folder(QLatin1String(name)), root(folder.Path()), disk(root) {}
    PowerCutFolder folder;
    const QString root;
    SimPowerCutDisk disk;
};

} // namespace

// Undoable actions appended while the disk makes nothing durable: a kill
// keeps every one, since each entry is whole in the file as it is appended;
// a power cut keeps none of them, whatever pieces of them reached the disk,
// and never takes a torn entry: after a restart only what the journal
// claimed durable counts.
TEST(PowerCut, AfterARestartOnlyTheEntriesTheJournalClaimedCount)
{
    DiskInMemory memory("journal-claims");
    SimPowerCutDisk& disk = memory.disk;
    FakeApp app(memory.root + QStringLiteral("/cache"));
    QuietPrompts prompts;
    CVmDoc doc;
    documenttest::FillContent(doc);
    // Each action sets its own paper speed.
    const auto act = [&](int speed) {
        doc.AutoSave(journal::kBeforeAction, QStringLiteral("Undo change"));
        doc.m_nSpeed = speed;
        doc.AutoSave(journal::kAfterAction, QStringLiteral("Redo change"));
    };
    for (int speed = 1; speed <= 3; ++speed)
        act(speed);
    app.WaitUntilDurable();
    HeldDisk held(std::this_thread::get_id(), false);
    for (int speed = 4; speed <= 6; ++speed)
        act(speed);
    const qsizetype at = disk.Position();
    disk.Stop();

    std::mt19937 random(101);
    for (int round = 0; round < 12; ++round) {
        for (const auto cut : {SimPowerCutDisk::Cut::dropped, SimPowerCutDisk::Cut::prefix,
                               SimPowerCutDisk::Cut::subset, SimPowerCutDisk::Cut::none}) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", cut kind " << int(cut));
            disk.Rebuild(at, cut, random);
            const QStringList journals = FindAutoSaveJournals(app.GetRecCachePath());
            ASSERT_EQ(journals.size(), 1);
            CVmDoc rebuilt;
            ASSERT_EQ(RecoverAutoSave(rebuilt, journals[0]), JournalRecovery::restored);
            EXPECT_EQ(rebuilt.m_nSpeed, cut == SimPowerCutDisk::Cut::none ? 6 : 3);
            rebuilt.DetachJournal();
        }
    }
    held.LetGo();
    app.WaitUntilDurable();
}

namespace {

// A durable write of \a size bytes at \a offset of a file whose path ends in
// \a suffix, op \a i of \a disk; its value in \a value.
bool IsDurableNote(const SimPowerCutDisk& disk, qsizetype i, const char* suffix, ULONGLONG offset,
                   ULONGLONG* value = nullptr)
{
    const SimPowerCutDisk::Op& op = disk.Ops()[size_t(i)];
    if (op.kind != CFile::Change::DurableWrite || !op.path.endsWith(QLatin1String(suffix)) || op.offset != offset
        || op.data.size() != qsizetype(sizeof(ULONGLONG)))
        return false;
    if (value)
        std::memcpy(value, op.data.constData(), sizeof *value);
    return true;
}

} // namespace

// A record starts while the undo points of earlier actions still wait for
// a slow disk: the journal claims its entries that name the record's chunk
// only after the chunk's own claim, never with the steps that waited
// before the chunk's.
TEST(PowerCut, TheJournalClaimsEntriesNamingAChunkOnlyAfterTheChunksClaim)
{
    DiskInMemory memory("claim-order");
    SimPowerCutDisk& disk = memory.disk;
    FakeApp app(memory.root + QStringLiteral("/cache"));
    ULONGLONG beforeRecord = 0;
    {
        RunningRecorder running(app, kChannels, kRate);
        ASSERT_TRUE(running.started);
        CVmDoc doc;
        HeldDisk held(std::this_thread::get_id(), false);
        for (int speed = 1; speed <= 2; ++speed) {
            doc.AutoSave(journal::kBeforeAction, QStringLiteral("Undo change"));
            doc.m_nSpeed = speed;
            doc.AutoSave(journal::kAfterAction, QStringLiteral("Redo change"));
        }
        held.WaitUntilHolding();
        beforeRecord = ULONGLONG(QFileInfo(doc.GetJournalPath()).size());
        ASSERT_EQ(doc.StartRecord(), 1);
        for (int poll = 0; poll < 10; ++poll) {
            running.driver->PushFrames(kFramesPerPoll);
            app.clock.Advance(1000 * kFramesPerPoll / kRate);
            running.recorder.Poll();
            doc.WriteSync();
        }
        doc.StopRecord();
        held.LetGo();
        app.WaitUntilDurable();
        disk.Stop();
        doc.DetachJournal();
    }
    app.WaitUntilDurable();
    qsizetype chunkClaim = -1;
    for (qsizetype i = 0; i < qsizetype(disk.Ops().size()) && chunkClaim < 0; ++i) {
        if (IsDurableNote(disk, i, ".chunk", ChunkFileHeader::kSizeOffset))
            chunkClaim = i;
    }
    ASSERT_GE(chunkClaim, 0);
    int claims = 0;
    for (qsizetype i = 0; i < qsizetype(disk.Ops().size()); ++i) {
        ULONGLONG claimed = 0;
        if (!IsDurableNote(disk, i, ".autosave_data", journal::kClaimOffset, &claimed))
            continue;
        ++claims;
        if (i < chunkClaim)
            EXPECT_LE(claimed, beforeRecord) << "op " << i << " claims an entry naming the chunk before its claim";
        else
            EXPECT_GT(claimed, beforeRecord) << "op " << i;
    }
    EXPECT_GE(claims, 2);
}

// The stop claims the chunk's frames, its stop time and size, only once a
// sync of the chunk file covered every frame written: a cut between them
// never leaves a closed file whose frames did not reach the disk.
TEST(PowerCut, TheStopsClaimFollowsTheSyncOfEveryFrame)
{
    DiskInMemory memory("stop-claim");
    SimPowerCutDisk& disk = memory.disk;
    FakeApp app(memory.root + QStringLiteral("/cache"));
    QString path;
    {
        RunningRecorder running(app, kChannels, kRate);
        ASSERT_TRUE(running.started);
        const CRefPtr<CChunk> chunk(running.recorder.StartRecord());
        ASSERT_TRUE(chunk);
        path = chunk->m_strFileName;
        RecordSeconds(app, *running.driver, running.recorder, 1, kRate, kFramesPerPoll);
        // The last frames follow the last periodic sync.
        running.driver->PushFrames(kFramesPerPoll);
        running.recorder.Poll();
        running.recorder.StopRecord();
        running.recorder.WaitForSync();
    }
    disk.Stop();
    const ULONGLONG dataOffset = ULONGLONG(CRefPtr<CChunk>(Recorder::ReadChunkHeader(path))->m_nFileOffset);
    ULONGLONG lastFrames = 0; // the sequence of the last write of frames
    qsizetype stopClaim = -1;
    ULONGLONG covered = 0; // what the chunk's syncs covered before the stop's claim
    for (qsizetype i = 0; i < qsizetype(disk.Ops().size()); ++i) {
        const SimPowerCutDisk::Op& op = disk.Ops()[size_t(i)];
        if (op.path != path)
            continue;
        if (op.kind == CFile::Change::Write && op.offset >= dataOffset)
            lastFrames = op.sequence;
        if (op.kind == CFile::Change::Flush && stopClaim < 0)
            covered = op.offset;
        if (op.kind == CFile::Change::Write && op.offset == ChunkFileHeader::kStopTimeOffset)
            stopClaim = i;
    }
    ASSERT_GE(stopClaim, 0);
    EXPECT_GT(covered, lastFrames) << "the stop time and size were written before every frame was durable";
}
