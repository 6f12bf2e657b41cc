#pragma once
// The bytes a media reader reads: one byte range of something, addressed
// from the range's start. A segment stored inside a record container is read
// in place through a range of the container file.

#include "platform/CFile.h"
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>

class MediaInput
{
public:
    virtual ~MediaInput() = default;

    /// Reads up to \a count bytes at \a position of the range. Returns the
    /// bytes read, 0 at or after the range's end, -1 on an error.
    virtual qint64 ReadAt(qint64 position, void* buffer, qint64 count) = 0;
    /// The range's length in bytes.
    virtual qint64 GetSize() const = 0;
};

/// [offset, offset + length) of a file opened read-only, shared with every
/// reader and writer; a length of 0 means up to the file's end.
class MediaFileInput : public MediaInput
{
public:
    /// 0, or the errno of the failure: ENOENT, EISDIR or ESPIPE for what is
    /// not a regular file, EINVAL for a range that does not fit the file.
    int Open(const QString& path, ULONGLONG offset = 0, ULONGLONG length = 0);

    qint64 ReadAt(qint64 position, void* buffer, qint64 count) override;
    qint64 GetSize() const override { return m_length; }

private:
    CFile m_file;
    ULONGLONG m_offset = 0;
    qint64 m_length = 0;
};

/// [offset, offset + length) of a file its caller holds open, and keeps
/// open while this reads it: a stream inside a record's open container is
/// read without opening the container again.
class MediaHeldFileInput : public MediaInput
{
public:
    MediaHeldFileInput(const CFile& file, ULONGLONG offset, ULONGLONG length)
        : m_file(file), m_offset(offset), m_length(qint64(length))
    {
    }

    qint64 ReadAt(qint64 position, void* buffer, qint64 count) override;
    qint64 GetSize() const override { return m_length; }

private:
    const CFile& m_file;
    const ULONGLONG m_offset;
    const qint64 m_length;
};

/// Bytes held in memory (tests, fuzzing).
class MediaMemoryInput : public MediaInput
{
public:
    explicit MediaMemoryInput(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    qint64 ReadAt(qint64 position, void* buffer, qint64 count) override;
    qint64 GetSize() const override { return m_bytes.size(); }

private:
    QByteArray m_bytes;
};
