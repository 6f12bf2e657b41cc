#pragma once
// One stream of a compound file as a read-only file: archives load from it,
// and a chunk of a legacy record reads its samples from it. Writes and
// resizing fail with accessDenied.

#include "platform/CFile.h"

#include <memory>

class CCompoundStream final : public CFile
{
public:
    struct Impl;
    explicit CCompoundStream(std::unique_ptr<Impl> impl);
    ~CCompoundStream() override;

    /// Another handle on the same stream with a position of its own, for a
    /// reader on another thread or of another chunk. Throws CFileException.
    std::unique_ptr<CCompoundStream> Duplicate() const;
    /// The stream's name in its storage.
    QString GetStreamName() const;
    /// The stream's bytes from the current position to its end (for
    /// streams a record keeps whole, like a schema word or sync words).
    QByteArray ReadAll();

    /// A stream is opened through its storage, never by path.
    bool Open(const QString& path, UINT flags, CFileException* error = nullptr) override;
    void Close() override;
    void Abort() override;
    bool IsOpen() const override;

    qint64 Read(void* buffer, qint64 count) override;
    void Write(const void* buffer, qint64 count) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetPosition() const override;
    ULONGLONG GetLength() const override;
    void SetLength(ULONGLONG length) override;
    void Flush() override {}
    qint64 ReadAt(ULONGLONG position, void* buffer, qint64 count) const override;
    void WriteAt(ULONGLONG position, const void* buffer, qint64 count) override;

private:
    [[noreturn]] void Fail(int cause) const;

    std::unique_ptr<Impl> m_impl;
};
