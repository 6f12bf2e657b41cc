/*
 * Stores and loads the description of a recorded segment, lists it in an info tree and positions
 * its data file for reading. Loading brings several stored layouts to the same fields: newer ones
 * carry length and rate directly, older ones have them computed from tick stamps and a rate code.
 * The samples stay in the data file, which SeekData opens when first needed and keeps open for
 * later calls.
 */
#include "model/CChunk.h"

#include "core/log/CLogFile.h"
#include "core/text/TextFormat.h"
#include "core/xml/CXmlNode.h"
#include "model/LegacyTicks.h"
#include "platform/CArchive.h"

#include <climits>
#include <cmath>

namespace {

// Loading tests the schema against literal numbers, so a new value here also needs a new upper
// bound and branch in Serialize.
constexpr WORD kSchema = 16;

// Counterpart of the count and raw floats written when storing. CheckAvailable comes before the
// resize, so a count it refuses never leads to an allocation.
void ReadSyncValues(CArchive& ar, std::vector<float>& values)
{
    const quint64 count = ar.ReadCount();
    ar.CheckAvailable(count, sizeof(float));
    values.resize(size_t(count));
    ar.ReadExact(values.data(), qint64(count * sizeof(float)));
}

QString FormatChunkTime(const COleDateTime& t)
{
    return t.Format(QStringLiteral("%Y.%m.%d ")) + FormatTimeHMS(t, 1);
}

} // namespace

CChunk& CChunk::Copy(const CChunk& o)
{
    if (&o == this)
        return *this;
    m_strDeviceInfo = o.m_strDeviceInfo;
    m_hookup.Copy(o.m_hookup);
    m_timeStart = o.m_timeStart;
    m_timeEnd = o.m_timeEnd;
    m_nBytesPerSample = o.m_nBytesPerSample;
    m_b32Bit = o.m_b32Bit;
    m_nFileOffset = o.m_nFileOffset;
    m_dHighPass = o.m_dHighPass;
    m_nLength = o.m_nLength;
    m_nLeftMargin = o.m_nLeftMargin;
    m_dSamplingRate = o.m_dSamplingRate;
    m_b64BitOffsets = o.m_b64BitOffsets;
    // Only the name is taken over. If this chunk already has a file open, SeekData goes on using
    // that one until CloseDataFile is called.
    m_strFileName = o.m_strFileName;
    m_syncValues = o.m_syncValues;
    m_nLegacyStart = o.m_nLegacyStart;
    m_nLegacyEnd = o.m_nLegacyEnd;
    m_nLegacyRateCode = o.m_nLegacyRateCode;
    return *this;
}

bool CChunk::IsLayoutValid() const
{
    // The channel test matters for an empty hookup, where 0 bytes would equal 0 x 2. With 21
    // channels a frame must have 42 bytes, or 84 when the samples are 32 bits wide.
    const int channels = GetChannelCount();
    return channels > 0 && m_nBytesPerSample == (m_b32Bit ? 4 : 2) * channels;
}

void CChunk::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The casts to LONG fix the stored width and match the LONG variables used for loading.
        // The order here must stay that of the schema 16 path below.
        ar << kSchema << m_timeStart << m_timeEnd << LONG(m_nBytesPerSample) << m_nFileOffset
           << m_dSamplingRate << LONG(m_nLength) << LONG(m_nLeftMargin) << m_dHighPass;
        m_hookup.Serialize(ar);
        ar.WriteCount(m_syncValues.size());
        ar.Write(m_syncValues.data(), qint64(m_syncValues.size() * sizeof(float)));
        ar << m_strDeviceInfo;
        return;
    }

    WORD schema = 0;
    ar >> schema;
    if (schema < 10 || schema > 16)
        ThrowVersionMismatch("CChunk");
    // Both offsets start as "not set", so that the end of the function can tell whether a 64-bit
    // offset was read.
    m_nFileOffset = -1;
    LONG offset32 = -1;
    m_b64BitOffsets = schema >= 15 ? 1 : 0;
    LONG bytesPerSample = 0, length = 0, leftMargin = 0;
    if (schema >= 13) {
        ar >> m_timeStart >> m_timeEnd >> bytesPerSample;
        // Schemas 13 and 14 hold a 32-bit offset at this place. Reading the wrong width would
        // shift every field after it.
        if (schema >= 15)
            ar >> m_nFileOffset;
        else
            ar >> offset32;
        ar >> m_dSamplingRate >> length;
        if (schema >= 14)
            ar >> leftMargin;
        ar >> m_dHighPass;
        m_hookup.Serialize(ar);
        ReadSyncValues(ar, m_syncValues);
        if (schema >= 16)
            ar >> m_strDeviceInfo;
        m_nLength = length;
        m_nLeftMargin = leftMargin;
    } else {
        // Schemas 10 and 11 store no times, so earlier values are cleared; only schema 12 fills
        // them.
        m_timeStart = COleDateTime();
        m_timeEnd = COleDateTime();
        if (schema == 12)
            ar >> m_timeStart >> m_timeEnd;
        LONG legacyStart = 0, legacyEnd = 0;
        ar >> legacyStart >> legacyEnd >> bytesPerSample >> offset32 >> m_nLegacyRateCode
            >> m_dHighPass;
        m_nLegacyStart = legacyStart;
        m_nLegacyEnd = legacyEnd;
        m_hookup.Serialize(ar);
        // Schema 10 has a montage directly after the hookup. It must be read here, or whatever
        // follows the chunk in the archive would be read from the wrong position.
        if (schema == 10)
            m_hookup.m_montage.Serialize(ar);
    }
    m_nBytesPerSample = bytesPerSample;

    // The sample width is not stored but inferred from the frame size: 84 bytes for 21 channels
    // means 4 bytes each. This has to wait until the hookup is loaded, as ActiveSize comes from
    // there.
    if (m_nBytesPerSample == 4 * m_hookup.ActiveSize)
        m_b32Bit = 1;
    // Only the oldest layouts lack a length and rate of their own; a newer
    // chunk stored empty keeps its rate.
    if (schema <= 12 && m_nLength == 0) {
        if (!IsLegacyRateCode(m_nLegacyRateCode))
            ThrowVersionMismatch("CChunk");
        // Widening before the subtraction keeps the difference of two 32-bit stamps from
        // overflowing. By the units in the header, 4000 ticks at rate code 1 are 10 s at 200 Hz,
        // thus 2000 frames.
        const LONGLONG frames =
            LegacyTicksToFrames(LONGLONG(m_nLegacyEnd) - m_nLegacyStart, m_nLegacyRateCode);
        // The length is kept as an int, so a frame count outside its range is refused rather than
        // cut.
        if (frames < INT_MIN || frames > INT_MAX)
            ThrowVersionMismatch("CChunk");
        m_nLength = int(frames);
        m_dSamplingRate = LegacyRate(m_nLegacyRateCode);
        m_nLeftMargin = 0;
    }
    // Layouts before schema 15 end up here with their 32-bit offset. For newer ones offset32 is
    // still -1, so an unset offset stays unset.
    if (m_nFileOffset == -1)
        m_nFileOffset = offset32;
}

void CChunk::FillInfoTree(CXmlNode* node) const
{
    node->NewAttribute(QStringLiteral("DeviceInfo"), m_strDeviceInfo);
    node->NewAttribute(QStringLiteral("TimeStart"), FormatChunkTime(m_timeStart));
    node->NewAttribute(QStringLiteral("TimeEnd"), FormatChunkTime(m_timeEnd));
    // Seconds and tenths, truncated.
    const double tenths = std::trunc((m_timeEnd - m_timeStart).GetTotalDays() * 24 * 3600 * 10);
    // Converting an infinite or NaN value to an integer is undefined, so such a duration is shown
    // as 0.
    const LONGLONG v = std::isfinite(tenths) ? LONGLONG(tenths) : 0;
    // The sign is written separately because integer division loses it for short negative spans:
    // -5 tenths would give 0 before the point, while this way the text is "-0.5".
    const long long magnitude = v < 0 ? -v : v;
    node->NewAttribute(QStringLiteral("Duration (s)"),
                       (v < 0 ? QStringLiteral("-") : QString())
                           + FormatString("%lld.%lld", magnitude / 10, magnitude % 10));
    node->NewAttribute(QStringLiteral("length"), IntToString(m_nLength));
    node->NewAttribute(QStringLiteral("LeftMargin"), IntToString(m_nLeftMargin));
    node->NewAttribute(QStringLiteral("BytesPerSample"), IntToString(m_nBytesPerSample));
    node->NewAttribute(QStringLiteral("32 bit"), IntToString(m_b32Bit));
    node->NewAttribute(QStringLiteral("FileOffset"), Int64ToString(m_nFileOffset));
    node->NewAttribute(QStringLiteral("Fs"), FormatSignificant(m_dSamplingRate, 3));
    node->NewAttribute(QStringLiteral("HiPass"), FormatSignificant(m_dHighPass, 3));
    node->NewAttribute(QStringLiteral("File"), m_strFileName);
    m_hookup.FillInfoTree(node->NewChild(QStringLiteral("Hookup")));
    CXmlNode* sync = node->NewChild(QStringLiteral("Sync"));
    for (size_t i = 0; i < m_syncValues.size(); ++i)
        sync->NewAttribute(QString::number(i), FormatString("%g", double(m_syncValues[i])));
}

namespace {
CLogFile& ChunkLog()
{
    static CLogFile log("Chunk.log");
    return log;
}
} // namespace

// A file set through AttachDataFile is used as it is, and the file name then plays no part.
// Otherwise the file becomes a member only after Open succeeds, so a failure leaves the pointer
// null and the next call tries again.
LONGLONG CChunk::SeekData(LONGLONG position)
{
    if (!m_pDataFile) {
        auto file = std::make_unique<CFile>();
        CFileException error;
        if (!file->Open(m_strFileName, CFile::modeRead | CFile::shareDenyNone, &error)) {
            // Since each call retries the open, the flag limits the log to one line per chunk
            // until CloseDataFile resets it.
            if (!m_bOpenFailureLogged) {
                ChunkLog().Printf("Cannot open the data file %s: %s\n", qPrintable(m_strFileName),
                                  qPrintable(error.GetErrorMessage()));
                m_bOpenFailureLogged = true;
            }
            return -1;
        }
        m_pDataFile = std::move(file);
    }
    // Tested after the open, so even a negative position opens the file or logs the failure.
    if (position < 0)
        return -1;
    try {
        return LONGLONG(m_pDataFile->Seek(position, CFile::begin));
    } catch (const CFileException&) {
        return -1;
    }
}
