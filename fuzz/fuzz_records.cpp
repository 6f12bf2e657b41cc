// Recorded-data records from damaged archives and pasted texts: any input
// gives a result or an archive exception, never a crash, a read past the
// input or an allocation the input cannot back.

#include "model/CChunkPtrArr.h"
#include "model/CEventPtrArr.h"
#include "model/CIntervalArray.h"
#include "model/PatientSummaryText.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] % 2 == 1) {
        CFileSummary summary;
        ParseSummaryText(QString::fromUtf8(bytes), summary);
        return 0;
    }
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    CChunkPtrArr chunks;
    CEventPtrArr events;
    CIntervalArray intervals;
    CFileSummary summary;
    ARange selection;
    try {
        chunks.Serialize(ar);
        events.Serialize(ar);
        intervals.Serialize(ar);
        summary.Serialize(ar, CFileSummary::Origin::LegacyReader);
        selection.Serialize(ar);
    } catch (const CArchiveException&) {
    }
    return 0;
}
