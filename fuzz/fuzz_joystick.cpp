// A joystick node's event stream from damaged input, fed in pieces of any
// size: never a read past the input, and a button reported only as it goes
// down, never twice without a release between.

#include "acquisition/JoyEventStream.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte cuts the rest into pieces of 1 to 16 bytes.
    const std::size_t piece = std::size_t(data[0] % 16) + 1;
    JoyEventStream stream;
    std::array<bool, JoyEventStream::kButtons> down{};
    for (std::size_t at = 1; at < size; at += piece) {
        const std::size_t n = at + piece <= size ? piece : size - at;
        stream.Feed(data + at, n, [&](int button) {
            if (button < 0 || button >= JoyEventStream::kButtons || down[std::size_t(button)])
                std::abort();
            down[std::size_t(button)] = true;
        });
        for (int b = 0; b < JoyEventStream::kButtons; ++b)
            if (!stream.IsHeld(b))
                down[std::size_t(b)] = false;
    }
    return 0;
}
