#pragma once
// The lines of a crash report in the main log, shared by the report of a
// fault the program survives and the one written as it ends, and a
// formatter for the latter that allocates nothing, takes no lock and calls
// only what a signal handler may.

#include <cstddef>
#include <cstdint>

namespace crashlog {

inline constexpr char kHeader[] = "*** Unhandled Exception!\n   DateTime: %s\n   ExpCode: 0x%8.8X\n"
                                  "   ExpFlags: %d\n   ExpAddress: 0x%8.8llX\n   Please report!\n\n";
inline constexpr char kEndLine[] = "------------------- e n d   c a l l   s t a c k -------\n";
inline constexpr char kFrameWithFile[] = "%s (%d): %s\n";
inline constexpr char kFrameWithoutFile[] = "%p (%s): %s: %s\n";
inline constexpr char kError[] = "ERROR: %s, GetLastError: %d (Address: %p)\n";
inline constexpr char kNoFunction[] = "(function-name not available)";
inline constexpr char kNoModule[] = "(module-name not available)";
inline constexpr char kNoFile[] = "(filename not available)";
// Time stamps of the report, as of the main log's start and end lines.
inline constexpr char kTimeFormat[] = "%d.%m.%Y %H:%M:%S";

// One argument of SafeFormat.
struct Arg {
    enum Kind { Text, Int, Unsigned, Pointer } kind;
    const char* text = nullptr;
    long long number = 0;
    unsigned long long unsignedNumber = 0;

    static Arg Str(const char* s) { return {Text, s, 0, 0}; }
    static Arg Num(long long n) { return {Int, nullptr, n, 0}; }
    static Arg Hex(unsigned long long n) { return {Unsigned, nullptr, 0, n}; }
    static Arg Ptr(const void* p) { return {Pointer, nullptr, 0, reinterpret_cast<std::uintptr_t>(p)}; }
};

// printf for the conversions of the lines above ("%s", "%d", "%p",
// "%8.8X", "%8.8llX" and "%%"), with the arguments in order; cut at \a
// capacity - 1 and always ended by a zero. Returns the length written.
std::size_t SafeFormat(char* out, std::size_t capacity, const char* format, const Arg* args, int count);

// Local time \a unixMs as kTimeFormat, \a utcOffsetSeconds east of UTC;
// \a out holds at least 20 characters.
void SafeFormatTime(char* out, std::int64_t unixMs, long utcOffsetSeconds);

} // namespace crashlog
