/*
 * Gives each name its own place on the head picture, or the next free slot below the head.
 */
#include "model/ElectrodePlaces.h"

namespace {

constexpr int kFirstFreeRow = 110;
constexpr int kFreeStepX = 10;
constexpr int kFreeStepY = 8;

} // namespace

std::vector<CPoint> LayoutElectrodePlaces(const QStringList& names,
                                          const std::function<CPoint(const QString&)>& place)
{
    std::vector<CPoint> places;
    places.reserve(size_t(names.size()));
    CPoint free(0, kFirstFreeRow);
    for (const QString& name : names) {
        // Without a place function all names go to the free rows.
        const CPoint p = place ? place(name) : CPoint();
        if (p != CPoint()) {
            places.push_back(p);
            continue;
        }
        places.push_back(free);
        // A row takes eleven names, x 0 to 100; the twelfth lands at (0, 118).
        if (free.x >= 100)
            free = CPoint(0, free.y + kFreeStepY);
        else
            free.x += kFreeStepX;
    }
    return places;
}
