// The HTTP server's request parsing over any bytes: requests split from a
// stream as the connection does, their line, keep-alive wish and count.

#include "server/HttpRequest.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    while (const std::int64_t length = HttpRequestLength(text)) {
        if (length > text.size())
            __builtin_trap();
        const HttpRequest r = ParseHttpRequest(text.left(length));
        if (r.valid && r.method == "GET")
            (void)ParseCountAfter(r.path, "/impedance_values");
        text.remove(0, length);
    }
    (void)ParseCountAfter(text, QByteArray());
    return 0;
}
