// Record containers and document images from damaged files: any input
// loads, is refused or is recovered from, never with a crash, a read past
// the input or an allocation the input cannot back.

#include "platform/CArchive.h"
#include "platform/CMemFile.h"
#include "storage/CVmDoc.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] % 2 == 1) {
        CMemFile file(bytes);
        CArchive ar(&file, CArchive::load);
        CVmDocContent content;
        try {
            content.SerializeContent(ar);
        } catch (const CArchiveException&) {
        }
        return 0;
    }
    CMemFile file(bytes);
    CVmDoc doc;
    doc.m_bQuiet = 1;
    file.SeekToEnd();
    doc.ReadLastContent(file);
    doc.ScanForContent(file);
    return 0;
}
