// The record file index as read at start-up: any file gives a catalogue or
// an empty one with the file set aside, never a crash, a read past the
// input or an allocation the input cannot back. What loads is written and
// read back to the same number of items.

#include "FuzzScratch.h"
#include "shell/CFileIndex.h"

#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = ScratchFolder() + QStringLiteral("/vm6.idx");
    WriteScratch(path, data, size);
    CFileIndex index;
    const CFileIndex::LoadResult result = index.LoadIndex(path);
    if (!result.asidePath.isEmpty())
        QFile::remove(result.asidePath);
    if (result.status != CFileIndex::LoadResult::loaded)
        return 0;
    const QByteArray again = index.IndexBytes();
    WriteScratch(path, reinterpret_cast<const uint8_t*>(again.constData()), size_t(again.size()));
    CFileIndex reread;
    if (reread.LoadIndex(path).status != CFileIndex::LoadResult::loaded || reread.All().size() != index.All().size())
        std::abort();
    return 0;
}
