#pragma once
// A scratch folder per fuzzing process, for readers that need a file on disk.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

inline const QString& ScratchFolder()
{
    static const QString folder = [] {
        char pattern[] = "/tmp/fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        return QString::fromLocal8Bit(made ? made : "/tmp");
    }();
    return folder;
}

// Writes \a size bytes of \a data to \a path.
inline void WriteScratch(const QString& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!f)
        return;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}
