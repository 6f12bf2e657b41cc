#pragma once
// Reads an older record file, an OLE compound file of either shape:
//  - single stream: "Contents" holds the document's archive, "Data" the
//    samples of all chunks one after the other;
//  - per chunk: "Contents" holds the oldest records, "Schema" their level,
//    "file_info" the patient, "Sinchro" the sync words and "Data %d" the
//    samples of chunk %d.
// The old time base (1/400 s ticks without the pauses between chunks, rate
// codes, sync words) is turned into the document's. Files are only read.

#include "storage/legacy/CLegacyContent.h"
#include "storage/legacy/CLegacyReadOptions.h"

#include <vector>

class CArchive;
class CCompoundStorage;
class CLegacyReadContext;
struct CLegacyEvent;

class CLegacyFileReader
{
public:
    explicit CLegacyFileReader(CLegacyReadOptions options = {});

    /// Reads the record at \a path into \a content (emptied first). False,
    /// with nothing shown, when the file is no compound file. Damage raises
    /// CFileException or CArchiveException; a repair that failed after
    /// telling the user raises CUserException.
    bool Load(const QString& path, CLegacyContent& content);

    // The steps of Load, for tests and the fuzz target.

    /// The single-stream "Contents" archive; the old sync words it holds go
    /// to \a syncWords.
    static void ReadLegacyContents(CArchive& ar, CLegacyReadContext& context,
                                   CLegacyContent& content, std::vector<LONGLONG>& syncWords);
    /// The schema word of the per-chunk shape ("Schema"; 0 when absent).
    static WORD ReadLegacySchema(const CCompoundStorage& storage);
    /// The per-chunk shape: "file_info", "Contents" and "Sinchro" of
    /// \a storage, read at the context's schema level, on the old time base
    /// made the record's.
    static void LoadLegacyStorage(const CCompoundStorage& storage, CLegacyReadContext& context,
                                  CLegacyContent& content, std::vector<LONGLONG>& syncWords);
    /// The per-chunk "Contents" archive: events, pair lists, chunks and, from
    /// level 4, the view settings.
    static std::vector<CLegacyEvent> ReadPerChunkContents(CArchive& ar,
                                                          CLegacyReadContext& context,
                                                          CLegacyContent& content);
    /// Places the per-chunk records on one time line: chunk ticks and the
    /// record start from the creation stamps, events and sync words moved by
    /// the pauses between chunks, state events from the chunks' patient
    /// states.
    static void ApplyOldTimeBase(CLegacyContent& content, std::vector<CLegacyEvent> events,
                                 std::vector<LONGLONG>& syncWords, CLegacyReadContext& context);
    /// Gives each chunk its own handle on its sample stream and its offset
    /// there; a chunk that claims more frames than the stream holds is cut
    /// to those it holds.
    static void OpenLegacyDataStreams(const CCompoundStorage& storage, CLegacyContent& content,
                                      CLegacyReadContext& context);
    /// Chunk times from ticks or lengths, sync words as sync values, and
    /// event times made absolute.
    static void FinishTimes(CLegacyContent& content, const std::vector<LONGLONG>& syncWords,
                            CLegacyReadContext& context);

private:
    CLegacyReadOptions m_options;
};
