#pragma once
// A serial line to a device: raw bytes, 115200 baud, 8 data bits, no
// parity, one stop bit, no handshake. One thread owns a port; nothing of it
// is shared.

#include "platform/WinTypes.h"

#include <QString>

class SerialPort
{
public:
    /// Line error bits, as the error state of a port reports them.
    enum LineError : DWORD {
        CE_RXOVER = 0x1,
        CE_OVERRUN = 0x2,
        CE_RXPARITY = 0x4,
        CE_FRAME = 0x8,
        CE_BREAK = 0x10,
        CE_TXFULL = 0x100,
        CE_PTO = 0x200,
        CE_IOE = 0x400,
        CE_DNS = 0x800,
        CE_OOP = 0x1000,
        CE_MODE = 0x8000,
    };

    virtual ~SerialPort() = default;

    /// Opens and sets up the device at \a path, both queues emptied; false
    /// (and closed) when it fails, with LastError set.
    virtual bool Open(const QString& path) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    /// Waits at most \a timeoutMs for a first byte, then takes what has
    /// arrived, at most \a size bytes. Returns the count, 0 when nothing
    /// came, -1 when the line failed (the device went away).
    virtual int Read(BYTE* data, int size, int timeoutMs) = 0;
    /// Hands over what the line takes now, at most \a size bytes, without
    /// waiting. Returns the count (0 when the line is full), -1 when it
    /// failed.
    virtual int Write(const BYTE* data, int size) = 0;
    /// The system's error code of the last failure.
    virtual int LastError() const = 0;
    /// The last failure in words, for the log.
    virtual QString LastErrorText() const = 0;
    /// The line errors seen since the last call (LineError bits), cleared.
    virtual DWORD TakeLineErrors() = 0;
};

/// The device a port name stands for: "COMn" (any case) is the (n-1)-th
/// standard serial port, "/dev/ttyS<n-1>"; a bare name is a node of /dev;
/// a path is taken as it is.
QString SerialDevicePath(const QString& name);

/// A port on a terminal device through termios: opened without becoming
/// the process's controlling terminal, non-blocking and exclusive (no
/// second open, no second program holding it). Modem lines DTR and RTS are
/// cleared where the device has them.
class TermiosSerialPort final : public SerialPort
{
public:
    TermiosSerialPort() = default;
    ~TermiosSerialPort() override;
    TermiosSerialPort(const TermiosSerialPort&) = delete;
    TermiosSerialPort& operator=(const TermiosSerialPort&) = delete;

    bool Open(const QString& path) override;
    void Close() override;
    bool IsOpen() const override { return m_fd >= 0; }
    int Read(BYTE* data, int size, int timeoutMs) override;
    int Write(const BYTE* data, int size) override;
    int LastError() const override { return m_error; }
    QString LastErrorText() const override;
    DWORD TakeLineErrors() override;

private:
    bool Fail(int error);
    // The kernel's counts of line errors; false where the device keeps none.
    bool ReadCounts(int counts[5]) const;

    int m_fd = -1;
    int m_error = 0;
    QString m_path;
    bool m_bCounted = false;
    int m_counts[5] = {}; // frame, overrun, parity, break, buffer overrun
};
