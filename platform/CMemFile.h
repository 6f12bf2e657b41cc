#pragma once
// A file held in memory, for archives built or read in a buffer.

#include "platform/CFile.h"

#include <QByteArray>

class CMemFile : public CFile
{
public:
    CMemFile() = default;
    explicit CMemFile(QByteArray data) : m_data(std::move(data)) {}

    bool Open(const QString&, UINT, CFileException* = nullptr) override { return true; }
    void Close() override {}
    void Abort() override {}
    bool IsOpen() const override { return true; }

    qint64 Read(void* buffer, qint64 count) override;
    void Write(const void* buffer, qint64 count) override;
    qint64 ReadAt(ULONGLONG position, void* buffer, qint64 count) const override;
    void WriteAt(ULONGLONG position, const void* buffer, qint64 count) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetPosition() const override { return m_pos; }
    ULONGLONG GetLength() const override { return ULONGLONG(m_data.size()); }
    void SetLength(ULONGLONG length) override;
    void Flush() override {}

    const QByteArray& data() const { return m_data; }
    // Hands the bytes over and leaves the file empty.
    QByteArray Detach();

private:
    QByteArray m_data;
    ULONGLONG m_pos = 0;
};
