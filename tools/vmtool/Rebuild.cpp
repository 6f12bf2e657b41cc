// vmtool rebuild CACHE: the start-up recovery of the workstation on the
// record cache folder CACHE, with the media probe and the clip cutter it
// uses: every journal left there rebuilds a record. Prints per journal
// "journal: PATH", "result: restored|empty|set aside|in use|gone|failed: WHAT"
// and, for a record that was rebuilt, "record S s, C chunks, E events, V
// segments, P pictures" (the EEG's seconds, and the pictures read from the
// segments' streams), then "event S s: TEXT" per event (seconds from the
// record's first frame). Like the start, it changes the folder (repaired
// videos, journals set aside): meant for a copy. The journals name their
// files by their full paths, so the copy stands where they were written.

#include "tools/vmtool/Commands.h"
#include "tools/vmtool/SettingsStore.h"

#include "model/AppServices.h"
#include "model/CVideoSegment.h"
#include "platform/CException.h"
#include "platform/media/MediaReader.h"
#include "playback/MediaClipCutter.h"
#include "storage/CVmDoc.h"
#include "storage/FfmpegMediaProbe.h"
#include "storage/JournalRecovery.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <new>

namespace {

// The application's part in a rebuild: the cache folder and the media
// services the workstation hands out.
class RebuildServices final : public AppServices
{
public:
    explicit RebuildServices(QString cache) : m_cache(std::move(cache)) { SetAppServices(this); }
    ~RebuildServices() override { SetAppServices(nullptr); }

    CPoint GetElectrodePlace(const QString&) const override { return {}; }
    bool IsMasterMode() const override { return false; }
    void UpdateAllDocViews(QObject*, int) override {}
    QString GetRecCachePath() const override { return m_cache; }
    ClipCutter* GetClipCutter() const override { return &m_cutter; }
    MediaProbe* GetMediaProbe() const override { return &m_probe; }

private:
    QString m_cache;
    mutable MediaClipCutter m_cutter;
    mutable FfmpegMediaProbe m_probe;
};

int Usage(const char* message)
{
    std::fprintf(stderr, "vmtool rebuild: %s\nusage: vmtool rebuild CACHE\n", message);
    return 2;
}

// The pictures of the segment's stream; -1 when it does not read.
long long Pictures(const CVideoSegment& segment)
{
    MediaReader reader;
    if (reader.Open(segment.m_avi, segment.m_stream_offset, segment.m_stream_size) != MediaStatus::ok)
        return -1;
    for (const MediaStreamInfo& info : reader.GetStreams()) {
        reader.SetStreamSelected(info.number, info.kind == MediaKind::video);
        reader.SetStreamDecoded(info.number, false);
    }
    long long pictures = 0;
    MediaStatus status = reader.SetRange(0, 0);
    MediaSample sample;
    while (status == MediaStatus::ok && (status = reader.GetNextSample(sample)) == MediaStatus::ok)
        pictures += sample.kind == MediaKind::video;
    return pictures;
}

void PrintRecord(const CVmDoc& doc)
{
    double seconds = 0;
    for (qsizetype i = 0; i < doc.m_Chunks.GetSize(); ++i)
        seconds += double(doc.m_Chunks[i]->GetSampleCount()) / doc.m_Chunks[i]->GetSampleRate();
    long long pictures = 0;
    for (qsizetype i = 0; i < doc.m_Videos.GetSize(); ++i) {
        const long long count = Pictures(*doc.m_Videos[i]);
        if (count < 0)
            std::fprintf(stderr, "vmtool rebuild: %s does not read\n", qPrintable(doc.m_Videos[i]->m_avi));
        else
            pictures += count;
    }
    std::printf("record %.2f s, %lld chunks, %lld events, %lld segments, %lld pictures\n", seconds,
                static_cast<long long>(doc.m_Chunks.GetSize()), static_cast<long long>(doc.m_Events.GetSize()),
                static_cast<long long>(doc.m_Videos.GetSize()), pictures);
    const COleDateTime start = doc.m_Chunks.GetSize() > 0 ? doc.m_Chunks[0]->m_timeStart : COleDateTime();
    for (qsizetype i = 0; i < doc.m_Events.GetSize(); ++i) {
        const CVmEvent& event = *doc.m_Events[i];
        std::printf("event %.2f s: %s\n", (event.m_time - start).GetTotalSeconds(),
                    qPrintable(event.m_strLabel.isEmpty() ? event.GetText() : event.m_strLabel));
    }
}

const char* ResultName(JournalRecovery result)
{
    switch (result) {
    case JournalRecovery::restored: return "restored";
    case JournalRecovery::empty: return "empty";
    case JournalRecovery::setAside: return "set aside";
    case JournalRecovery::inUse: return "in use";
    case JournalRecovery::gone: return "gone";
    }
    return "?";
}

// One journal, as the workstation's start takes it: a rebuild that throws
// sets the journal aside.
void Rebuild(const QString& path)
{
    std::printf("journal: %s\n", qPrintable(path));
    std::fflush(stdout);
    CVmDoc doc;
    QByteArray failure;
    const JournalRecovery result = RebuildOrSetAside(doc, path, &failure);
    if (!failure.isEmpty()) {
        std::printf("result: failed: %s\n", failure.constData());
    } else {
        std::printf("result: %s\n", ResultName(result));
        if (result == JournalRecovery::restored)
            PrintRecord(doc);
    }
    doc.SetModifiedFlag(false);
    std::fflush(stdout);
}

} // namespace

int RebuildCommand(const QStringList& args)
{
    if (args.size() != 1 || args[0].startsWith(QLatin1String("--")))
        return Usage("name one record cache folder");
    const QString cache = QDir(args[0]).absolutePath();
    if (!QFileInfo(cache).isDir())
        return Usage("the record cache folder does not exist");
    QTemporaryDir folder;
    QString registry;
    if (!UseSettingsStore(registry, folder))
        return Usage("no temporary folder");
    const RebuildServices services(cache);
    const QStringList journals = FindAutoSaveJournals(cache);
    std::printf("journals: %lld\n", static_cast<long long>(journals.size()));
    for (const QString& path : journals)
        Rebuild(path);
    return 0;
}
