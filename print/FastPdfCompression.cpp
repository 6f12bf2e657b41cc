#include "print/FastPdfCompression.h"

#include <dlfcn.h>
#include <zlib.h>

namespace {

thread_local bool t_fast = false;

using DeflateInitFn = int (*)(z_streamp, int, const char*, int);

DeflateInitFn ZlibDeflateInit()
{
    static const DeflateInitFn next = reinterpret_cast<DeflateInitFn>(dlsym(RTLD_NEXT, "deflateInit_"));
    return next;
}

} // namespace

// Qt's PDF writer reaches zlib through this name, so the program's own
// definition comes first; it hands every call on to zlib's.
extern "C" int deflateInit_(z_streamp strm, int level, const char* version, int streamSize)
{
    const DeflateInitFn next = ZlibDeflateInit();
    if (!next)
        return Z_VERSION_ERROR;
    if (t_fast && level == Z_DEFAULT_COMPRESSION)
        level = Z_BEST_SPEED;
    return next(strm, level, version, streamSize);
}

FastPdfCompression::FastPdfCompression()
    : m_bWasActive(t_fast)
{
    t_fast = true;
}

FastPdfCompression::~FastPdfCompression()
{
    t_fast = m_bWasActive;
}

bool FastPdfCompression::IsActive()
{
    return t_fast;
}
