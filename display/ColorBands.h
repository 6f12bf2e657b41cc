#pragma once
// Colour bands along the record: a background colour everywhere, with
// ranges painted over it in turn, each later range covering what it
// overlaps (named intervals first, then the selection).

#include "platform/WinTypes.h"

#include <cstdint>
#include <functional>
#include <vector>

class CColorBands
{
public:
    explicit CColorBands(COLORREF background);

    /// Paints [x1, x2) in \a colour; nothing for an empty range.
    void AddColorBand(std::int64_t x1, std::int64_t x2, COLORREF colour);
    /// Calls \a fill for each piece of [from, to), left to right, with its
    /// colour; neighbouring pieces of one colour come as one.
    void ForEach(std::int64_t from, std::int64_t to,
                 const std::function<void(std::int64_t, std::int64_t, COLORREF)>& fill) const;
    /// The colour at \a x.
    COLORREF At(std::int64_t x) const;

private:
    struct Band {
        std::int64_t end; // the band ends before end; the last band never ends
        COLORREF colour;
    };
    std::vector<Band> m_bands;
};
