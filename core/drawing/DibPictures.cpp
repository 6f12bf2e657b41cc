// Picture loading and the edge filter of CDibDC.

#include "core/drawing/CDibDC.h"
#include "core/drawing/PictureFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <cmath>

bool CDibDC::LoadPicture(const QString& fileName)
{
    if (m_deviceMode || fileName.isEmpty())
        return false;
    QString path = fileName;
    // The name as given wins; the executable's folder is tried only when that finds nothing.
    if (!QFileInfo::exists(path) && QFileInfo(path).isRelative()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(fileName);
        if (QFileInfo::exists(beside))
            path = beside;
    }
    QImage picture;
    // The order matters: the surface is remade only after the picture has been read, so an
    // unreadable file leaves the old content.
    if (!ReadPicture(path, picture) || !CreateSurface(picture.width(), picture.height()))
        return false;
    // The surface starts opaque white, so transparent parts come out white.
    GetPainter()->save();
    // The picture must start at surface pixel (0, 0), whatever origin or clip the painter carries;
    // restore brings those back.
    GetPainter()->resetTransform();
    GetPainter()->setClipping(false);
    GetPainter()->drawImage(QPoint(0, 0), picture);
    GetPainter()->restore();
    return true;
}

namespace {

// G[i] = trunc(i^1.25 * 255 / 255^1.25): softened pixels come out a little
// darker, which keeps thin dark strokes readable.
const std::array<BYTE, 256>& SoftenGamma()
{
    // Built once, on first use. For example, 128 maps to 107.
    static const std::array<BYTE, 256> table = [] {
        std::array<BYTE, 256> g{};
        const double top = std::pow(255.0, 1.25);
        for (int i = 0; i < 256; ++i)
            g[size_t(i)] = BYTE(std::pow(double(i), 1.25) * 255.0 / top);
        return g;
    }();
    return table;
}

} // namespace

void CDibDC::SoftenEdges()
{
    if (!HasPixels())
        return;
    const auto& gamma = SoftenGamma();
    // A copy with a white border of one pixel, so that every window is whole.
    const int stride = m_width + 2;
    // Windows read from this copy because the loop below overwrites rows that later windows still
    // need. Surface pixel (x, y) sits at column x + 1, row y + 1.
    m_softenScratch.assign(size_t(stride) * size_t(m_height + 2), 0xFFFFFFFFu);
    for (int y = 0; y < m_height; ++y)
        std::copy(Row(y), Row(y) + m_width, m_softenScratch.data() + size_t(y + 1) * stride + 1);

    for (int y = 0; y < m_height; ++y) {
        DWORD* out = Row(y);
        // Scratch row y holds surface row y - 1, or the white border when y is 0.
        const DWORD* above = m_softenScratch.data() + size_t(y) * stride;
        const DWORD* centre = above + stride;
        const DWORD* below = centre + stride;
        for (int x = 0; x < m_width; ++x) {
            const DWORD self = centre[x + 1];
            // Any non-zero alpha counts as marked, so an ordinary opaque pixel is left unsoftened;
            // its alpha must be set to 0 beforehand. Marked pixels still count in their
            // neighbours' windows.
            if (self >> 24) {
                out[x] = self & 0x00FFFFFFu;
                continue;
            }
            DWORD result = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const auto c = [shift](DWORD p) { return int((p >> shift) & 0xFFu); };
                const int corners =
                    c(above[x]) + c(above[x + 2]) + c(below[x]) + c(below[x + 2]);
                const int edges =
                    c(above[x + 1]) + c(centre[x]) + c(centre[x + 2]) + c(below[x + 1]);
                // The weights add up to 4 * 11 + 4 * 31 + 86 = 254, so sum >> 8 is at most 253 and
                // stays inside the table.
                const int sum = 11 * corners + 31 * edges + 86 * c(self);
                result |= DWORD(gamma[size_t(sum >> 8)]) << shift;
            }
            out[x] = result;
        }
    }
}
