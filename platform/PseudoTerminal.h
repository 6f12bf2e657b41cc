#pragma once
// The device end of a pseudo-terminal, where a simulated serial device
// talks to a program that opens the terminal's name as its serial port.
// The line is raw in both directions; this end never waits.

#include "platform/WinTypes.h"

#include <QString>

class PseudoTerminal
{
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    /// Makes a new terminal; false (with errno kept) when the system has
    /// none to give. The program's end of the terminal stays open here
    /// too, so that the line lives between the program's opens.
    bool Open();
    /// Ends the terminal: the program's reads see the line hang up, and the
    /// name goes away.
    void Close();
    bool IsOpen() const { return m_master >= 0; }
    /// The name the program opens, "/dev/pts/N".
    const QString& GetName() const { return m_name; }
    int GetError() const { return m_error; }

    /// Waits at most \a timeoutMs for bytes from the program and takes up
    /// to \a size of them; 0 when none came, -1 when the terminal is gone.
    int Read(BYTE* data, int size, int timeoutMs);
    /// Queues bytes to the program; what does not fit (nobody reads) is
    /// left out. Returns the count taken, -1 when the terminal is gone.
    int Write(const BYTE* data, int size);

private:
    int m_master = -1;
    int m_slave = -1;
    int m_error = 0;
    QString m_name;
};
