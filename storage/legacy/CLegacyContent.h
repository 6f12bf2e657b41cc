#pragma once
// What the legacy reader makes of an older record file: model records with
// the document's time base (absolute times, sync values in frames, chunks
// reading their samples from the file's streams), ready to be taken over by
// a document.

#include "model/CChunkPtrArr.h"
#include "model/CEventPtrArr.h"
#include "model/CFileSummary.h"
#include "model/CIntervalArray.h"
#include "model/CVideoSegmentArray.h"
#include "platform/COleDateTime.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class CCompoundStorage;

/// The view settings stored with the record.
struct CLegacyViewParams {
    LONG m_nStartPoint = 0; // left edge, in 1/400 s from the record start
    LONG m_nSpeed = 0;      // mm/s
    double m_dYScale = 0;   // µV/mm (stored x 10)
    double m_dLoPass = 0;   // Hz
    double m_dHiPass = 0;   // Hz
    LONG m_bHidden = 0;
    LONG m_bSynchro = 0;
    LONG m_bLabels = 0;
};

class CLegacyContent
{
public:
    enum class Shape {
        SingleStream, // one "Data" stream, the document archived in "Contents"
        PerChunk,     // one "Data %d" stream per chunk and the oldest records
    };

    CLegacyContent() = default;
    CLegacyContent(const CLegacyContent&) = delete;
    CLegacyContent& operator=(const CLegacyContent&) = delete;

    /// Back to the state of a new object.
    void Clear();
    /// Frames from the start times on, over all chunks.
    LONGLONG GetTotalFrames() const;

    Shape m_shape = Shape::SingleStream;
    WORD m_nContentsSchema = 0; // single-stream shape: the "Contents" schema
    WORD m_nLegacySchema = 0;   // per-chunk shape: the "Schema" word (0 when absent)
    COleDateTime m_recordStart;
    QString m_strProgInfo;
    // Each chunk reads its samples from its own handle on the file's
    // stream (CChunk::GetDataFile); its file name stays empty.
    CChunkPtrArr m_chunks;
    CEventPtrArr m_events; // in time order
    CIntervalArray m_intervals;
    CFileSummary m_summary;
    std::optional<CLegacyViewParams> m_view;
    // The video segments, each knowing its index: the stored list of the
    // newer single-stream files, or one segment at offset 0 for each file of
    // the old video list (schema 12). A slot stored empty (its record lost)
    // holds a new segment with nothing but its index.
    CVideoSegmentArray m_segments;
    qsizetype m_nLostSegments = 0;
    // An embedded object of unknown layout ended the reading early.
    bool m_bEmbeddedItemDropped = false;
    // The open file, which the chunks' streams read from.
    std::shared_ptr<CCompoundStorage> m_storage;
    // Everything the reader noticed, in order, for the log and the user.
    QStringList m_warnings;
};
