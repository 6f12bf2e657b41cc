#pragma once
// The archive form shared by the chunk and event lists: schema 10, a count,
// then each record's own layout with no tag.

#include "core/CRefObject.h"
#include "platform/CArchive.h"

/// Stores \a list (GetSize, GetAt) in the list form.
template <class List>
void StoreRecordList(CArchive& ar, const List& list)
{
    ar << WORD(10);
    ar.WriteCount(quint64(list.GetSize()));
    for (qsizetype i = 0; i < list.GetSize(); ++i)
        list.GetAt(i)->Serialize(ar);
}

/// Loads the list form: each stored record becomes a new T that is handed to
/// \a place once it is read whole; a record that fails is dropped. Another
/// schema raises "Version mistmatch <listName>".
template <class T, class Place>
void LoadRecordList(CArchive& ar, const char* listName, quint64 minRecordSize, Place place)
{
    WORD schema = 0;
    ar >> schema;
    if (schema != 10)
        ThrowVersionMismatch(listName);
    const quint64 count = ar.ReadCount();
    ar.CheckAvailable(count, minRecordSize);
    for (quint64 i = 0; i < count; ++i) {
        const CRefPtr<T> record(new T);
        record->Serialize(ar);
        place(record.get());
    }
}
