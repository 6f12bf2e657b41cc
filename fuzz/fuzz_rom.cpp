// Both kinds of amplifier configuration files from damaged input: a result
// or an archive exception, never a crash, a read past the input or an
// allocation the input cannot back. What loads stores back to bytes that
// load to the same configuration.

#include "acquisition/amplifier/CEepromRecord.h"
#include "acquisition/amplifier/CHid4Config.h"
#include "acquisition/amplifier/Hid4RomFile.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QByteArray Store(CHid4Config config)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    SerializeConfig(ar, config);
    ar.Close();
    return file.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        CMemFile file(bytes);
        CArchive ar(&file, CArchive::load);
        CEepromRecord record;
        try {
            record.Serialize(ar);
            if (!record.IsCrcValid())
                std::abort();
        } catch (const CArchiveException&) {
        }
    }
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    CHid4Config config;
    try {
        SerializeConfig(ar, config);
    } catch (const CArchiveException&) {
        return 0;
    }
    const QByteArray stored = Store(config);
    CMemFile again(stored);
    CArchive reload(&again, CArchive::load);
    CHid4Config read;
    SerializeConfig(reload, read);
    if (Store(read) != stored)
        std::abort();
    return 0;
}
