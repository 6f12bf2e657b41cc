#include "display/ColorBands.h"

#include <algorithm>
#include <limits>

CColorBands::CColorBands(COLORREF background)
    : m_bands{{std::numeric_limits<std::int64_t>::max(), background}}
{
}

COLORREF CColorBands::At(std::int64_t x) const
{
    const auto it = std::upper_bound(m_bands.begin(), m_bands.end(), x,
                                     [](std::int64_t v, const Band& b) { return v < b.end; });
    return it == m_bands.end() ? m_bands.back().colour : it->colour;
}

void CColorBands::AddColorBand(std::int64_t x1, std::int64_t x2, COLORREF colour)
{
    if (x1 >= x2)
        return;
    // Split at x1: the part before keeps its colour.
    const COLORREF before = At(x1);
    auto first = std::upper_bound(m_bands.begin(), m_bands.end(), x1,
                                  [](std::int64_t v, const Band& b) { return v < b.end; });
    first = m_bands.insert(first, Band{x1, before});
    // Bands that end inside [x1, x2) are covered; the one holding x2 goes on
    // after it in its own colour.
    auto last = first + 1;
    while (last != m_bands.end() && last->end <= x2)
        ++last;
    last = m_bands.erase(first + 1, last);
    m_bands.insert(last, Band{x2, colour});
}

void CColorBands::ForEach(std::int64_t from, std::int64_t to,
                          const std::function<void(std::int64_t, std::int64_t, COLORREF)>& fill) const
{
    std::int64_t x = from;
    auto it = std::upper_bound(m_bands.begin(), m_bands.end(), x,
                               [](std::int64_t v, const Band& b) { return v < b.end; });
    while (x < to && it != m_bands.end()) {
        std::int64_t end = std::min(it->end, to);
        const COLORREF colour = it->colour;
        // Pieces of one colour in a row are one fill.
        while (end < to && std::next(it) != m_bands.end() && std::next(it)->colour == colour) {
            ++it;
            end = std::min(it->end, to);
        }
        if (end > x)
            fill(x, end, colour);
        x = end;
        ++it;
    }
}
