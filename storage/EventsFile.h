#pragma once
// The events file: a record's event list on its own, tied to its record by
// the record's start (the first chunk's start time):
//
//   u32 format 1 | i32 date status | f64 date | the event list
//
// the list in its archive form (schema 10, a count, each event).

#include "platform/COleDateTime.h"
#include "platform/WinTypes.h"

#include <QByteArray>

class CEventPtrArr;

namespace eventsfile {

inline constexpr DWORD kFormat = 1;

/// The file's bytes.
QByteArray Build(const COleDateTime& recordStart, CEventPtrArr& events);
enum class ParseResult {
    ok,
    notEventsFile, // another format, or too short for the record's start
    damagedList,   // the record's start was read, the list is damaged or cut
};
/// Reads a file's bytes: \a recordStart and \a events (emptied first) get
/// what it holds; \a events stays empty unless the whole list was read.
ParseResult Parse(const QByteArray& bytes, COleDateTime& recordStart, CEventPtrArr& events);

} // namespace eventsfile
