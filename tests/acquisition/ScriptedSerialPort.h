#pragma once
// A serial port whose line the test plays: what the driver reads is queued
// by the test, what it writes is kept, and opens, reads and writes can be
// made to fail. The driver owns the port; the test keeps the line.

#include "platform/SerialPort.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <utility>

struct ScriptedLine {
    QByteArray toRead;       // what the next reads hand out
    QByteArray written;      // what the driver wrote
    QStringList opened;      // every path the driver opened
    int writeLimit = -1;     // bytes each write takes at most; -1 all
    int openError = 0;       // an open fails with this code
    int readError = 0;       // the next read fails with this code
    int writeError = 0;      // the next write fails with this code
    DWORD lineErrors = 0;    // what the port's error state holds
    bool open = false;
};

class ScriptedSerialPort final : public SerialPort
{
public:
    explicit ScriptedSerialPort(std::shared_ptr<ScriptedLine> line) : m_line(std::move(line)) {}

    bool Open(const QString& path) override
    {
        m_line->opened << path;
        if (m_line->openError) {
            m_error = m_line->openError;
            return false;
        }
        m_line->open = true;
        return true;
    }
    void Close() override { m_line->open = false; }
    bool IsOpen() const override { return m_line->open; }
    int Read(BYTE* data, int size, int) override
    {
        if (m_line->readError) {
            m_error = std::exchange(m_line->readError, 0);
            return -1;
        }
        const int n = std::min(size, int(m_line->toRead.size()));
        std::copy_n(m_line->toRead.constData(), n, reinterpret_cast<char*>(data));
        m_line->toRead.remove(0, n);
        return n;
    }
    int Write(const BYTE* data, int size) override
    {
        if (m_line->writeError) {
            m_error = std::exchange(m_line->writeError, 0);
            return -1;
        }
        const int n = m_line->writeLimit < 0 ? size : std::min(size, m_line->writeLimit);
        m_line->written.append(reinterpret_cast<const char*>(data), n);
        return n;
    }
    int LastError() const override { return m_error; }
    QString LastErrorText() const override { return QStringLiteral("error %1").arg(m_error); }
    DWORD TakeLineErrors() override { return std::exchange(m_line->lineErrors, 0); }

private:
    std::shared_ptr<ScriptedLine> m_line;
    int m_error = 0;
};
