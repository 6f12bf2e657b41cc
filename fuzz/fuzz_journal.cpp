// Undo journals and events files, damaged anyhow: the last whole journal
// entry is found, a document is rebuilt from it or refused, and an events
// file is read or refused, never with a crash, a read past the input or an
// allocation the input cannot back.

#include "model/CEventPtrArr.h"
#include "platform/CMemFile.h"
#include "storage/CVmDoc.h"
#include "storage/EventsFile.h"
#include "storage/JournalFormat.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

namespace {

// One scratch folder per process; a rebuilt document needs its journal on disk.
const QString& ScratchFolder()
{
    static const QString folder = [] {
        char pattern[] = "/tmp/fuzz_journal-XXXXXX";
        const char* made = mkdtemp(pattern);
        return QString::fromLocal8Bit(made ? made : "/tmp");
    }();
    return folder;
}

} // namespace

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
        FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
        if (!f)
            return 0;
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
        std::fclose(f);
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
