#pragma once
// Qt's PDF writer compresses every page at zlib's default level, and on a
// page of traces (hundreds of thousands of short path lines, all alike)
// that level's match search takes most of the time printing needs: about
// 1 s of 1.5 s for ten pages. The fastest level writes the same content
// seven times as fast, for a file a sixth larger. While a
// FastPdfCompression lives, the compression streams that this thread opens
// at the default level open at the fastest level instead; other threads and
// explicit levels are left as they are.

class FastPdfCompression
{
public:
    FastPdfCompression();
    ~FastPdfCompression();
    FastPdfCompression(const FastPdfCompression&) = delete;
    FastPdfCompression& operator=(const FastPdfCompression&) = delete;

    /// True while a FastPdfCompression lives on the calling thread.
    static bool IsActive();

private:
    bool m_bWasActive;
};
