/*
 * Turns an event list and its record's start into bytes in memory and back; Parse tells how far it
 * got, so that a caller can still use the start when only the list is damaged.
 */
#include "storage/EventsFile.h"

#include "model/CEventPtrArr.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"

namespace eventsfile {

QByteArray Build(const COleDateTime& recordStart, CEventPtrArr& events)
{
    CMemFile memory;
    CArchive ar(&memory, CArchive::store, 4096);
    ar << kFormat << recordStart;
    events.Serialize(ar);
    ar.Close();
    return memory.Detach();
}

ParseResult Parse(const QByteArray& bytes, COleDateTime& recordStart, CEventPtrArr& events)
{
    events.RemoveAll();
    CMemFile memory(bytes);
    CArchive ar(&memory, CArchive::load, 4096);
    try {
        DWORD format = 0;
        ar >> format;
        // Every file written has format 1; another is no events file.
        if (format != kFormat)
            return ParseResult::notEventsFile;
        ar >> recordStart;
    } catch (const CException&) {
        return ParseResult::notEventsFile;
    }
    // A failure from here on leaves recordStart set; the handler drops the events loaded before
    // the throw, so no partial list is returned.
    try {
        events.Serialize(ar);
        return ParseResult::ok;
    } catch (const CException&) {
        events.RemoveAll();
        return ParseResult::damagedList;
    }
}

} // namespace eventsfile
