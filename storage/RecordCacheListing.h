#pragma once
// What the record cache window lists and hands over: the chunk files of the
// record cache folder that can be read, by name, and for a selection of
// them new copies of their chunks with the sync marks, events and video
// segments of their sync files, from which a new record is made. The
// listing's own chunks are never handed over, so that no two records ever
// share one.

#include "model/CChunkPtrArr.h"
#include "model/CEventPtrArr.h"
#include "model/CVideoSegmentArray.h"

#include <QString>

#include <vector>

class CSaveProgress;

/// What a selection rebuilds a record from; nothing else holds its objects.
struct RecordCacheSelection {
    CChunkPtrArr chunks;
    CEventPtrArr events;
    CVideoSegmentArray videos;
};

class CRecordCacheListing
{
public:
    /// From this many chunk files on, reading shows its progress.
    static constexpr qsizetype kProgressFrom = 200;

    /// Reads the header of every chunk file ("*.chunk") of \a folder, by
    /// name; a file that cannot be read, or is still being recorded, is
    /// left out. From kProgressFrom files on it shows \a progress (when
    /// given), whose Cancel ends the reading with what was read.
    void Read(const QString& folder, CSaveProgress* progress = nullptr);

    qsizetype GetCount() const { return m_chunks.GetSize(); }
    CChunk* GetChunk(qsizetype row) const { return m_chunks[row]; }

    /// The columns of a row: the file's name, the start as the user reads
    /// dates, and the duration as whole "%d:%02d:%02d".
    QString GetFileName(qsizetype row) const;
    QString GetStartText(qsizetype row) const;
    QString GetDurationText(qsizetype row) const;

    /// New copies of the chunks of \a rows, in that order, each with the
    /// sync marks of its sync file, and the events and video segments of
    /// those files. A segment whose file is missing takes the file of its
    /// name in the cache folder, or is left out when there is none.
    void Collect(const std::vector<qsizetype>& rows, RecordCacheSelection& out) const;

    /// "duration H:MM:SS, size N MB", with ", videosize N MB" when the
    /// video files hold any bytes; empty for an empty selection.
    static QString InfoText(const RecordCacheSelection& selection);

private:
    QString m_folder;
    CChunkPtrArr m_chunks;
};

/// \a value in decimal with one blank between groups of three digits
/// (1234567 gives "1 234 567").
QString GroupDigits(qint64 value);
