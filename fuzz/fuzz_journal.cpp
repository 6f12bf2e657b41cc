// Undo journals and events files, damaged anyhow: the last whole journal
// entry is found, a document is rebuilt from it or refused, and an events
// file is read or refused, never with a crash, a read past the input or an
// allocation the input cannot back.

#include "fuzz/FuzzScratch.h"
#include "model/CEventPtrArr.h"
#include "platform/CMemFile.h"
#include "storage/CVmDoc.h"
#include "storage/EventsFile.h"
#include "storage/JournalFormat.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0: {
        CMemFile file(bytes);
        journal::Entry entry;
        if (journal::FindLastEntry(file, &entry) && entry.end() > file.GetLength())
            __builtin_trap();
        return 0;
    }
    case 1: {
        const QString path = ScratchFolder() + QStringLiteral("/j.autosave_data");
        WriteScratch(path, data + 1, size - 1);
        CVmDoc doc;
        doc.m_bQuiet = 1;
        doc.RestoreFromAutoSave(path);
        return 0;
    }
    default: {
        COleDateTime start;
        CEventPtrArr events;
        eventsfile::Parse(bytes, start, events);
        return 0;
    }
    }
}
