/*
 * Converts the face name to and from its fixed UTF-8 field and keeps the screen resolution in an
 * atomic for use from several threads.
 */
#include "core/settings/LogFont.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<int> g_logPixelsY{96};

} // namespace

void LogFont::SetFaceName(const QString& face)
{
    const QByteArray utf8 = face.toUtf8();
    // Thirty ASCII letters and a two-byte character make 32 bytes: n starts at 31 and steps back
    // to 30.
    qsizetype n = std::min<qsizetype>(utf8.size(), sizeof(lfFaceName) - 1);
    // Step back over continuation bytes so no character is split.
    if (n < utf8.size())
        while (n > 0 && (uchar(utf8[n]) & 0xc0) == 0x80)
            --n;
    // Clearing the whole field ends the name and lets equal names compare equal byte by byte.
    std::memset(lfFaceName, 0, sizeof(lfFaceName));
    std::memcpy(lfFaceName, utf8.constData(), size_t(n));
}

QString LogFont::FaceName() const
{
    return QString::fromUtf8(lfFaceName, qsizetype(strnlen(lfFaceName, sizeof(lfFaceName))));
}

int ScreenLogPixelsY()
{
    return g_logPixelsY.load(std::memory_order_relaxed);
}

void SetScreenLogPixelsY(int dpi)
{
    if (dpi > 0)
        g_logPixelsY.store(dpi, std::memory_order_relaxed);
}
