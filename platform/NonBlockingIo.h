#pragma once
// Reads and writes on a non-blocking descriptor of a line (a serial port,
// a pseudo-terminal), as the line classes of this folder use them.

#include "platform/WinTypes.h"

/// Waits at most \a timeoutMs for \a fd to become readable, then reads up
/// to \a size bytes. Returns the count, 0 when nothing came (or the wait
/// was interrupted), -1 when the line failed or hung up, with \a error set.
int ReadWithin(int fd, BYTE* data, int size, int timeoutMs, int& error);
/// Writes what \a fd takes now of \a size bytes. Returns the count (0 when
/// the line is full), -1 when it failed, with \a error set.
int WriteSome(int fd, const BYTE* data, int size, int& error);
