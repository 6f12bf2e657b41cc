#pragma once
// Older record files made by the tests themselves: compound files written
// with libgsf's writer, their streams written field by field from the
// layouts of the older formats through our archive.

#include "platform/COleDateTime.h"
#include "storage/legacy/CLegacyContent.h"
#include "tests/model/ModelTestUtil.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>
#include <vector>

class CArchive;

namespace legacytest {

// The records' creation time, in seconds since 1970.
constexpr LONG kCreated = 1700000000;

// Seconds from \a from to \a to.
inline double Seconds(const COleDateTime& from, const COleDateTime& to)
{
    return (to - from).GetTotalSeconds();
}

// One entry of a compound file: a stream, or a storage holding entries.
struct Entry {
    QString name;
    QByteArray bytes;
    bool storage = false;
    std::vector<Entry> children;
};

/// The bytes of a compound file of \a entries (in the root storage).
QByteArray CompoundFileBytes(const std::vector<Entry>& entries);
/// Writes a compound file of \a entries.
void WriteCompoundFile(const QString& path, const std::vector<Entry>& entries);

/// The bytes of an archive that a function stored.
using modeltest::Store;

// ---- The per-chunk shape

struct OldElectrode {
    QString name;
    short type = 0;
    short connector = -1; // written from level 1 on, and in the long form
    bool longForm = false;
    double gain = 1.0;    // long form only
    double offset = 0.0;
};

struct OldTrace {
    QString first, second, name;
    short sensitivity = 0;
    bool withFilters = false; // the escaped form with both frequencies
    double highPass = 0, lowPass = 0;
    DWORD colour = 0;
};

struct OldPseudoEl {
    QString name;
    QStringList members;
    bool escapedCount = false; // names follow whatever the level
};

struct OldChunk {
    DWORD frames = 0;
    LONG created = 0; // seconds since 1970
    std::array<BYTE, 6> state = {0, 0, 1, 0, 0, 1};
    bool stateTexts = false;
    QString photic, sound;
    LONG stateValue = 0;
    QString hookupName = QStringLiteral("old");
    std::vector<OldElectrode> electrodes;
    bool escapedCount = false;
    QString montageName = QStringLiteral("mono");
    std::vector<OldTrace> traces;
    std::vector<OldPseudoEl> pseudos;
    WORD rateCode = 0; // written from level 3 on
    QByteArray data;   // "Data %d"
};

struct OldEvent {
    LONG position = 0; // ticks; 1/100 s below level 3
    QString label;
    BYTE group = 0xFF;
    BYTE value = 0xFF;
};

struct FileInfo {
    short day = -1, month = -1, year = -1;
    QString family, first, id, second, summary;
    BYTE leftHanded = 0;
    BYTE sex = 0xFF;
};

struct PerChunkFile {
    std::optional<WORD> schema; // none: no "Schema" stream (level 0)
    std::optional<FileInfo> fileInfo;
    std::vector<OldEvent> events;
    std::vector<std::pair<QString, std::vector<std::pair<LONG, LONG>>>> pairLists;
    std::vector<OldChunk> chunks;
    std::optional<std::vector<DWORD>> sinchro;
    CLegacyViewParams view; // written from level 4 on
    bool dataStreams = true;
};

void WriteOldElectrode(CArchive& ar, const OldElectrode& e, WORD level);
void WriteOldTrace(CArchive& ar, const OldTrace& t);
void WriteOldPseudoEl(CArchive& ar, const OldPseudoEl& p, WORD level);
void WriteOldChunk(CArchive& ar, const OldChunk& c, WORD level);
void WriteView(CArchive& ar, const CLegacyViewParams& v);
QByteArray FileInfoBytes(const FileInfo& f);

QByteArray PerChunkContents(const PerChunkFile& file);
std::vector<Entry> PerChunkEntries(const PerChunkFile& file);
void WritePerChunkFile(const QString& path, const PerChunkFile& file);

// A chunk of two 16-bit channels Fp1, A1 with \a frames frames of a ramp.
OldChunk RampChunk(DWORD frames, LONG created, WORD rateCode = 0);
QByteArray Ramp(int frames, int channels, int first = 0);

// ---- The single-stream shape

struct SingleChunk {
    WORD schema = 12; // 10 to 12: tick times; 16: the present form
    COleDateTime start, end;
    LONG legacyStart = 0, legacyEnd = 0;
    WORD rateCode = 0;
    LONG offset32 = 0;
    double highPass = 0.5;
    QStringList electrodes = {QStringLiteral("Fp1"), QStringLiteral("A1")};
    // Schema 16 only:
    double rate = 0;
    LONG length = 0, leftMargin = 0;
    std::vector<float> sync;
};

struct SingleEvent {
    bool ticks = false; // the older form: a tick count, not a date
    LONG tickCount = 0;
    COleDateTime time;
    QString label;
    int group = -1, value = -1;
};

struct Interval {
    QString name;
    std::vector<std::pair<COleDateTime, COleDateTime>> ranges;
};

struct SingleStreamFile {
    WORD schema = 16;
    COleDateTime recordStart;
    QString progInfo;
    std::vector<SingleChunk> chunks;
    std::vector<SingleEvent> events;
    std::vector<Interval> intervals;   // from 16
    std::vector<DWORD> syncWords;      // below 15
    FileInfo summary;
    CLegacyViewParams view;
    DWORD embedded = 0;
    QByteArray embeddedBytes;
    QStringList oldVideoFiles;         // 12
    // From 14: the file of each segment, which begins i s after the record
    // start and lasts 5 s; none: a lost slot.
    std::vector<std::optional<QString>> segments;
    std::optional<QByteArray> data = QByteArray(); // "Data"; none: no such stream
};

// Schema 16: a chunk of tick times (600 frames, 3 s at 200 Hz) and one of
// the present form (400 frames, 2 s from 10 s on) over a ramp, an event in
// ticks (0.1 s) and a dated one (11 s), an interval and two video segments.
SingleStreamFile TwoChunkSingleStream();

QByteArray SingleStreamContents(const SingleStreamFile& file);
void WriteSingleStreamFile(const QString& path, const SingleStreamFile& file);

} // namespace legacytest
