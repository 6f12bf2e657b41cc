// The stream readers of older record files over damaged input: the document
// archive of the single-stream shape, the oldest records of the per-chunk
// shape at each schema level with their sync words, and the patient data.
// Any input gives a result or an archive exception, never a crash, a read
// past the input or an allocation the input cannot back.

#include "platform/CArchive.h"
#include "platform/CMemFile.h"
#include "storage/legacy/CLegacyFileReader.h"
#include "storage/legacy/CLegacyReadContext.h"
#include "storage/legacy/CLegacyRecordReader.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int mode = data[0] % 8;
    // The last bytes, as many words as the second byte says, are the
    // "Sinchro" stream of the per-chunk shape.
    const size_t syncBytes = std::min<size_t>(size_t(data[1]) * 4, size - 2);
    const QByteArray bytes(reinterpret_cast<const char*>(data + 2),
                           qsizetype(size - 2 - syncBytes));
    std::vector<LONGLONG> syncWords;
    for (size_t at = size - syncBytes; at + 4 <= size; at += 4) {
        DWORD word = 0;
        std::memcpy(&word, data + at, 4);
        syncWords.push_back(word);
    }

    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    CLegacyReadOptions options;
    options.m_bQuiet = true;
    CLegacyContent content;
    CLegacyReadContext context(QStringLiteral("fuzz.eeg"), options, content.m_warnings);
    try {
        if (mode == 0) {
            content.m_shape = CLegacyContent::Shape::SingleStream;
            CLegacyFileReader::ReadLegacyContents(ar, context, content, syncWords);
        } else if (mode <= 6) {
            content.m_shape = CLegacyContent::Shape::PerChunk;
            context.m_nSchema = WORD(mode - 1);
            auto events = CLegacyFileReader::ReadPerChunkContents(ar, context, content);
            CLegacyFileReader::ApplyOldTimeBase(content, std::move(events), syncWords, context);
        } else {
            CLegacyRecordReader::ReadFileInfo(ar, content.m_summary);
            return 0;
        }
        CLegacyFileReader::FinishTimes(content, syncWords, context);
    } catch (const CArchiveException&) {
    }
    return 0;
}
