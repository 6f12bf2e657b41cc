#pragma once
// The parts of a network camera's motion-JPEG stream: each part header
// ("--myboundary" with "Content-Length" for the first kind of camera,
// "--video boundary--" with "Content-length" for the second) gives the
// length of the picture after its blank line. While no header is held the
// stream is read 512 bytes at a time in a window of at most 1536 bytes;
// a picture's bytes are then read exactly, so nothing of the next part is
// taken early. A part longer than 16 MB, or a length whose digits
// overflow, is an error of the stream, never an allocation.

#include <QByteArray>
#include <QString>

#include <functional>

class MultipartReader
{
public:
    static constexpr qsizetype kMaxPartLength = 16 * 1024 * 1024;
    static constexpr qsizetype kFirstBuffer = 2000;

    enum class Result
    {
        Part,       // PartData holds a whole part
        End,        // the stream ended
        ReadFailed, // the read function failed
        BadHeader,  // a part length out of range (Error says which)
    };
    /// Reads up to the count given into the buffer; the bytes read, 0 at
    /// the end, below 0 on failure.
    using ReadFunction = std::function<qsizetype(char*, qsizetype)>;

    explicit MultipartReader(bool secondKind);

    /// Reads until the next part is whole. The part's bytes stay valid
    /// until the next call.
    Result Next(const ReadFunction& read);
    const char* PartData() const { return m_buffer.constData() + m_offset; }
    qsizetype PartLength() const { return m_length; }
    qsizetype BufferSize() const { return m_buffer.size(); }
    QString Error() const { return m_error; }

    /// Looks for a whole part header in \a data: 1 with the picture's
    /// offset and length when found, 0 while it is not whole yet, -1 for a
    /// length above kMaxPartLength, without digits or with too many.
    static int ParseMultipartHeader(const char* data, qsizetype size, bool secondKind, qsizetype& dataOffset,
                                    qsizetype& length);

private:
    bool m_secondKind;
    QByteArray m_buffer;
    qsizetype m_filled = 0;
    bool m_header = false;   // a header is held
    qsizetype m_offset = 0;  // of the picture in the buffer
    qsizetype m_length = 0;  // of the picture
    qsizetype m_partEnd = 0; // of the part handed out last, 0 when none
    QString m_error;
};
