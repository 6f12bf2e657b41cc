/*
 * Cuts a byte stream into pictures by finding each part header and then collecting as many bytes
 * as it announces. Next alternates between two states kept in m_header: searching a sliding window
 * for a header, and filling the buffer up to the part's end. A finished part stays in the buffer
 * until the following call, which first moves any surplus bytes to the front.
 */
#include "capture/MultipartReader.h"

#include <QByteArrayView>

#include <cstring>

namespace {

constexpr qsizetype kReadPiece = 512;
constexpr qsizetype kWindow = 1024;
// Enough for kMaxPartLength; more digits are refused before they overflow.
constexpr int kMaxDigits = 9;

} // namespace

MultipartReader::MultipartReader(bool secondKind) : m_secondKind(secondKind), m_buffer(kFirstBuffer, Qt::Uninitialized)
{
}

int MultipartReader::ParseMultipartHeader(const char* data, qsizetype size, bool secondKind, qsizetype& dataOffset,
                                          qsizetype& length)
{
    static constexpr QByteArrayView kFirst("--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: ");
    static constexpr QByteArrayView kSecond("--video boundary--\r\nContent-length: ");
    const QByteArrayView header = secondKind ? kSecond : kFirst;
    const QByteArrayView held(data, size);
    const qsizetype at = held.indexOf(header);
    if (at < 0)
        return 0;
    qsizetype digitsEnd = at + header.size();
    qint64 value = 0;
    int digits = 0;
    while (digitsEnd < size && data[digitsEnd] >= '0' && data[digitsEnd] <= '9') {
        if (++digits > kMaxDigits)
            return -1;
        value = value * 10 + (data[digitsEnd] - '0');
        ++digitsEnd;
    }
    // Digits that touch the end of the data may be cut: "120" could become "12000" with the next
    // read.
    if (digitsEnd == size)
        return 0; // the number may go on
    if (digits == 0 || value > kMaxPartLength)
        return -1;
    // Other header lines may stand between the length and the blank line; they are skipped.
    const qsizetype blank = held.indexOf(QByteArrayView("\r\n\r\n"), digitsEnd);
    if (blank < 0)
        return 0;
    dataOffset = blank + 4;
    length = qsizetype(value);
    return 1;
}

MultipartReader::Result MultipartReader::Next(const ReadFunction& read)
{
    // A part's end is never 0, as its header comes first, so 0 can mean that none was handed out.
    if (m_partEnd > 0) {
        // Bytes of the next part that came with the last one stay.
        const qsizetype rest = m_filled - m_partEnd;
        std::memmove(m_buffer.data(), m_buffer.constData() + m_partEnd, size_t(rest));
        m_filled = rest;
        m_partEnd = 0;
        m_header = false;
        m_offset = 0;
        m_length = 0;
    }
    while (true) {
        if (!m_header) {
            qsizetype offset = 0, length = 0;
            const int found = ParseMultipartHeader(m_buffer.constData(), m_filled, m_secondKind, offset, length);
            if (found < 0) {
                m_error = QStringLiteral("Part length out of range");
                return Result::BadHeader;
            }
            if (found > 0) {
                m_header = true;
                m_offset = offset;
                m_length = length;
                // An offset of 90 and a length of 30000 give 60180 bytes; the doubling spares
                // later, slightly larger pictures another allocation.
                if (m_buffer.size() < offset + length) {
                    QByteArray larger(2 * (offset + length), Qt::Uninitialized);
                    std::memcpy(larger.data(), m_buffer.constData(), size_t(m_filled));
                    m_buffer = std::move(larger);
                }
                continue;
            }
            // Dropping the oldest 512 bytes leaves at least 513, so a header split between reads
            // can still be matched.
            if (m_filled > kWindow) {
                std::memmove(m_buffer.data(), m_buffer.constData() + kReadPiece, size_t(m_filled - kReadPiece));
                m_filled -= kReadPiece;
            }
            if (m_buffer.size() < m_filled + kReadPiece)
                m_buffer.resize(m_filled + kReadPiece);
            const qsizetype count = read(m_buffer.data() + m_filled, kReadPiece);
            // A stream that ends inside a part also gives End, and the incomplete picture isn't
            // handed out.
            if (count <= 0)
                return count == 0 ? Result::End : Result::ReadFailed;
            // Capped in case the function reports more than it was asked for, which would push
            // m_filled past the buffer.
            m_filled += std::min(count, kReadPiece);
            continue;
        }
        const qsizetype end = m_offset + m_length;
        if (m_filled >= end) {
            m_partEnd = end;
            return Result::Part;
        }
        const qsizetype count = read(m_buffer.data() + m_filled, end - m_filled);
        if (count <= 0)
            return count == 0 ? Result::End : Result::ReadFailed;
        m_filled += std::min(count, end - m_filled);
    }
}
