#pragma once
// Saved records, and undo journals as a run that ended abnormally leaves
// them in the record cache folder, for the start-up that opens them.

#include "platform/DurableQueue.h"
#include "model/AppServices.h"
#include "storage/CVmDoc.h"
#include "tests/display/GeneratedRecord.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>

namespace recordfixture {

inline const COleDateTime kStart{2024, 3, 5, 10, 0, 0};

// Where the document writes its journal while the test makes it.
class ScratchServices final : public AppServices
{
public:
    CPoint GetElectrodePlace(const QString&) const override { return {}; }
    bool IsMasterMode() const override { return false; }
    void UpdateAllDocViews(QObject*, int) override {}
    QString GetRecCachePath() const override { return folder; }
    QString folder = vmtest::MakeTempFolder(QStringLiteral("scratch"));
};

// Leaves the journal \a name in \a cache of an unsaved record of one chunk
// of \a frames frames (none: an empty record) at 250 Hz, whose data lie in
// \a dataFolder, with the video \a video from its first second on, its end
// unknown as a killed writer leaves it. Returns the journal's path.
inline QString LeaveJournal(const QString& cache, const QString& name, int frames,
                            const QString& dataFolder, const QString& video = {})
{
    ScratchServices scratch;
    AppServices* const previous = GetAppServices();
    SetAppServices(&scratch);
    QString left;
    {
        CVmDoc doc;
        if (frames > 0) {
            const QString data = dataFolder + u'/' + name + QStringLiteral(".chunk");
            generated::WriteChunkFile(data, frames, 4, false,
                                      [](int c, std::int64_t k) { return double(k % 50 + c); });
            doc.m_Chunks.Add(generated::NewChunk(data, 0, frames, 4, 250, kStart));
        }
        if (!video.isEmpty()) {
            auto* segment = new CVideoSegment;
            segment->m_avi = video;
            segment->m_begin = kStart + COleDateTimeSpan(0, 0, 0, 1);
            doc.m_Videos.Add(segment);
        }
        doc.AutoSave(0, QString());
        // As a crash leaves it: whole once durable.
        scratch.GetDurableQueue()->Wait();
        QDir().mkpath(cache);
        left = QDir(cache).filePath(name + QStringLiteral(".autosave_data"));
        if (!QFile::copy(doc.GetJournalPath(), left))
            left.clear();
    }
    SetAppServices(previous);
    return left;
}

// A saved record of one chunk of 2 s at \a path: a ramp on E1..E4, unless
// \a signal and the four \a electrodes are given.
inline bool SaveRecord(const QString& path, const generated::Signal& signal = {},
                       const QStringList& electrodes = {})
{
    ScratchServices scratch;
    AppServices* const previous = GetAppServices();
    SetAppServices(&scratch);
    bool saved = false;
    {
        const QString data = path + QStringLiteral(".chunk");
        generated::WriteChunkFile(data, 500, 4, false,
                                  signal ? signal : [](int c, std::int64_t k) { return double(k + c); });
        CVmDoc doc;
        CChunk* chunk = generated::NewChunk(data, 0, 500, 4, 250, kStart);
        for (qsizetype i = 0; i < electrodes.size(); ++i)
            chunk->m_hookup.GetAt(i)->m_strName = electrodes[i];
        doc.m_Chunks.Add(chunk);
        saved = doc.OnSaveDocument4(path) != 0;
    }
    SetAppServices(previous);
    return saved;
}

} // namespace recordfixture
