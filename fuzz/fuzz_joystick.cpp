// A joystick node's event stream from damaged input, fed in pieces of any
// size: never a read past the input, and the same presses as the records
// read whole give (a button reported only as it goes down).

#include "acquisition/JoyEventStream.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The presses of whole records, read the plain way.
std::vector<int> Expected(const std::uint8_t* data, std::size_t size)
{
    std::vector<int> presses;
    std::array<bool, JoyEventStream::kButtons> held{};
    for (std::size_t at = 0; at + JoyEventStream::kRecordSize <= size; at += JoyEventStream::kRecordSize) {
        const std::uint8_t* r = data + at;
        const bool down = (r[4] | r[5]) != 0;
        const int number = r[7];
        if ((r[6] & 0x7F) != JoyEventStream::kButtonEvent || number >= JoyEventStream::kButtons ||
            held[std::size_t(number)] == down)
            continue;
        held[std::size_t(number)] = down;
        if (down)
            presses.push_back(number);
    }
    return presses;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte cuts the rest into pieces of 1 to 16 bytes.
    const std::size_t piece = std::size_t(data[0] % 16) + 1;
    JoyEventStream stream;
    std::vector<int> presses;
    for (std::size_t at = 1; at < size; at += piece) {
        const std::size_t n = at + piece <= size ? piece : size - at;
        stream.Feed(data + at, n, [&](int button) { presses.push_back(button); });
    }
    if (presses != Expected(data + 1, size - 1))
        std::abort();
    return 0;
}
