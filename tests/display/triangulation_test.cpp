// The triangulation of electrode places: its half-edge links, the empty
// circles (checked by a predicate of the test's own), every cell of the
// map raster found, and the insertion cases one by one.

#include "display/CGrid.h"
#include "display/CTriPoint.h"
#include "platform/CException.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <utility>

namespace {

using Edge = std::pair<std::pair<int, int>, std::pair<int, int>>;

Edge Key(const CNode& n)
{
    return {{n.From().x, n.From().y}, {n.To().x, n.To().y}};
}

// d strictly inside the circle through a, b, c, by the lifted determinant
// taken relative to a (the grid takes it relative to d).
bool InsideCircle(const CTriPoint& a, const CTriPoint& b, const CTriPoint& c, const CTriPoint& d)
{
    const auto lift = [&](const CTriPoint& p, long long& x, long long& y, long long& z) {
        x = p.x - a.x;
        y = p.y - a.y;
        z = x * x + y * y;
    };
    long long bx, by, bz, cx, cy, cz, dx, dy, dz;
    lift(b, bx, by, bz);
    lift(c, cx, cy, cz);
    lift(d, dx, dy, dz);
    const long long det = bx * (cy * dz - cz * dy) - by * (cx * dz - cz * dx) + bz * (cx * dy - cy * dx);
    // Negative inside for a turn of b, c round a that is positive.
    const long long turn = bx * cy - by * cx;
    return turn > 0 ? det < 0 : det > 0;
}

// Every property the grid's data model promises.
::testing::AssertionResult HoldsTogether(const CGrid& grid, const std::vector<CTriPoint>& points)
{
    std::set<Edge> edges;
    std::set<std::pair<int, int>> vertices;
    for (const CNode& n : grid.GetNodes()) {
        if (n.m_pNext->m_pNext->m_pNext != &n)
            return ::testing::AssertionFailure() << "a ring not of three edges";
        const CTriPoint& third = n.Prev()->From();
        if (third.Orient(n.From(), n.To()) <= 0)
            return ::testing::AssertionFailure() << "a ring not positively oriented at " << n.From().x << ","
                                                 << n.From().y;
        if (!edges.insert(Key(n)).second)
            return ::testing::AssertionFailure() << "an edge twice";
        vertices.insert({n.From().x, n.From().y});
        if (n.m_pRotation) {
            const CNode* twin = n.Twin();
            if (&n.m_pRotation->From() != &n.From() || &twin->From() != &n.To() || &twin->To() != &n.From()
                || twin->Twin() != &n)
                return ::testing::AssertionFailure() << "a rotation link that is not the twin's next edge";
        }
    }
    // An edge without a rotation is on the hull: nobody runs it backwards.
    size_t hull = 0;
    for (const CNode& n : grid.GetNodes()) {
        const Edge k = Key(n);
        const bool back = edges.count({k.second, k.first}) != 0;
        if (back != (n.m_pRotation != nullptr))
            return ::testing::AssertionFailure() << "rotation null on an inner edge or set on a hull edge";
        hull += !back;
    }
    if (!grid.GetStart() || grid.GetStart()->m_pRotation)
        return ::testing::AssertionFailure() << "the start node is not on the hull";
    if (grid.HullEdges().size() != hull)
        return ::testing::AssertionFailure() << "the hull walk misses hull edges";
    // Every point is a vertex, and T = 2n - h - 2 triangles.
    std::set<std::pair<int, int>> distinct;
    for (const CTriPoint& p : points)
        distinct.insert({p.x, p.y});
    if (distinct != vertices)
        return ::testing::AssertionFailure() << vertices.size() << " vertices for " << distinct.size() << " points";
    if (grid.GetNodes().size() / 3 != 2 * distinct.size() - hull - 2)
        return ::testing::AssertionFailure() << "triangles do not tile the hull";
    // Empty circles.
    for (const CNode& n : grid.GetNodes())
        for (const CTriPoint& d : points)
            if (InsideCircle(n.From(), n.To(), n.Prev()->From(), d))
                return ::testing::AssertionFailure() << "(" << d.x << "," << d.y << ") inside a triangle's circle";
    return ::testing::AssertionSuccess();
}

std::vector<CTriPoint> Corners()
{
    return {{-1050, -1050}, {1150, -1050}, {1150, 1150}, {-1050, 1150}};
}

struct PointSet {
    const char* name;
    std::vector<CTriPoint> points;
};

std::vector<PointSet> PointSets()
{
    std::vector<PointSet> sets;
    // Electrode-like points inside the corners, by seed, some repeated.
    for (unsigned seed : {1u, 7u, 42u, 2024u}) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> cell(0, 255);
        PointSet set{"random in the raster", Corners()};
        for (int i = 0; i < 40; ++i)
            set.points.emplace_back(cell(random), cell(random));
        set.points.push_back(set.points[6]);
        sets.push_back(std::move(set));
    }
    // Points on a few lines: many collinear and co-circular quadruples,
    // points on inner and hull edges.
    {
        PointSet set{"lattice", Corners()};
        for (int y = 0; y <= 256; y += 32)
            for (int x = 0; x <= 256; x += 32)
                set.points.emplace_back(x, y);
        sets.push_back(std::move(set));
    }
    // Without corners, so that most points fall outside or on the hull.
    for (unsigned seed : {3u, 99u}) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> coordinate(-1150, 1150);
        std::uniform_int_distribution<int> small(-4, 4);
        PointSet set{"wide random", {}};
        for (int i = 0; i < 60; ++i)
            set.points.emplace_back(coordinate(random), coordinate(random));
        for (int i = 0; i < 30; ++i) // a tight clump: near-degenerate circles
            set.points.emplace_back(small(random), small(random));
        sets.push_back(std::move(set));
    }
    {
        PointSet set{"spiral outwards", {}};
        for (int i = 0; i < 50; ++i)
            set.points.emplace_back(((i % 4 < 2) ? 1 : -1) * (10 + 7 * i), ((i % 4 == 1 || i % 4 == 2) ? 1 : -1) * (5 + 9 * i));
        sets.push_back(std::move(set));
    }
    return sets;
}

} // namespace

TEST(Triangulation, PropertiesHoldForPointSets)
{
    for (PointSet& set : PointSets()) {
        SCOPED_TRACE(set.name);
        CGrid grid(set.points.data(), int(set.points.size()));
        EXPECT_TRUE(HoldsTogether(grid, set.points));
    }
}

TEST(Triangulation, EveryCellOfTheRasterIsLocated)
{
    for (PointSet& set : PointSets()) {
        if (set.points.size() < 4 || set.points[0].x != -1050)
            continue;
        SCOPED_TRACE(set.name);
        CGrid grid(set.points.data(), int(set.points.size()));
        CNode* hint = nullptr;
        int missed = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                CNode* node = grid.Locate(x, y, hint);
                const CTriPoint p(x, y);
                if (!node || p.Orient(node->From(), node->To()) < 0
                    || p.Orient(node->m_pNext->From(), node->m_pNext->To()) < 0
                    || p.Orient(node->Prev()->From(), node->Prev()->To()) < 0)
                    ++missed;
                else
                    hint = node;
            }
        EXPECT_EQ(missed, 0);
        EXPECT_EQ(grid.Locate(1151, 0), nullptr);
        EXPECT_EQ(grid.Locate(0, -2000, hint), nullptr);
    }
}

TEST(Triangulation, EachWayOfInserting)
{
    std::vector<CTriPoint> points = {{0, 0},   {100, 0},  {50, 100}, // the first triangle
                                     {50, 0},                         // on the hull: one triangle split
                                     {50, 0},   {100, 0},             // on vertices: ignored
                                     {50, 40},                        // on the inner edge 50,0-50,100
                                     {50, 20},                        // on an inner edge again
                                     {40, 30},                        // inside a triangle
                                     {200, 50}, {-50, -50},           // outside
                                     {75, 50}};                       // on the hull 100,0-50,100
    std::vector<size_t> nodes;
    for (size_t n = 3; n <= points.size(); ++n) {
        CGrid grid(points.data(), int(n));
        const std::vector<CTriPoint> used(points.begin(), points.begin() + long(n));
        EXPECT_TRUE(HoldsTogether(grid, used)) << "after " << n << " points";
        nodes.push_back(grid.GetNodes().size() / 3);
    }
    // Triangles after each step: 1, 2, 2, 2, 4, 6, 8, then whatever the
    // outside points see.
    EXPECT_EQ(std::vector<size_t>(nodes.begin(), nodes.begin() + 7), (std::vector<size_t>{1, 2, 2, 2, 4, 6, 8}));
    EXPECT_EQ(CGrid(points.data(), 3).HullTest(CTriPoint(50, 0)), CGrid::OnEdge);
    EXPECT_EQ(CGrid(points.data(), 3).HullTest(CTriPoint(50, 1)), CGrid::Inside);
    EXPECT_EQ(CGrid(points.data(), 3).HullTest(CTriPoint(150, 0)), CGrid::Outside);
}

TEST(Triangulation, TooFewOrCollinearPointsThrow)
{
    std::vector<CTriPoint> line = {{0, 0}, {10, 10}, {20, 20}, {-5, -5}, {30, 30}};
    EXPECT_THROW(CGrid(line.data(), 5), CUserException);
    EXPECT_THROW(CGrid(line.data(), 2), CUserException);
    std::vector<CTriPoint> same = {{4, 4}, {4, 4}, {9, 1}};
    EXPECT_THROW(CGrid(same.data(), 3), CUserException);
    // Collinear at first, then one off the line: the triangle takes it.
    line.push_back({0, 10});
    CGrid grid(line.data(), 6);
    EXPECT_TRUE(HoldsTogether(grid, line));
}

TEST(Triangulation, SquareSplitsInTwoAndCoCircularPointsAreNotFlipped)
{
    std::vector<CTriPoint> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_EQ(square[3].InCircle(square[0], square[1], square[2]), 0);
    CGrid grid(square.data(), 4);
    ASSERT_EQ(grid.GetNodes().size(), 6u);
    EXPECT_TRUE(HoldsTogether(grid, square));
    // The diagonal of the first triangle stays.
    std::set<Edge> edges;
    for (const CNode& n : grid.GetNodes())
        edges.insert(Key(n));
    EXPECT_TRUE(edges.count({{0, 0}, {10, 10}}) || edges.count({{10, 10}, {0, 0}}));

    // A flat kite: the first diagonal lies inside the other triangle's
    // circle and is flipped.
    std::vector<CTriPoint> kite = {{0, 0}, {20, 0}, {10, 3}, {10, -3}};
    CGrid flipped(kite.data(), 4);
    EXPECT_TRUE(HoldsTogether(flipped, kite));
    edges.clear();
    for (const CNode& n : flipped.GetNodes())
        edges.insert(Key(n));
    EXPECT_TRUE(edges.count({{10, 3}, {10, -3}}) || edges.count({{10, -3}, {10, 3}}));
    EXPECT_FALSE(edges.count({{0, 0}, {20, 0}}) || edges.count({{20, 0}, {0, 0}}));
}

TEST(Triangulation, InCircleIsExactAtTheCornersRange)
{
    const CTriPoint a(-1050, -1050), b(1150, -1050), c(1150, 1150);
    // On the circle, a unit inside and outside it, far apart on the raster.
    EXPECT_EQ(CTriPoint(-1050, 1150).InCircle(a, b, c), 0);
    EXPECT_EQ(CTriPoint(-1049, 1150).InCircle(a, b, c), 1);
    EXPECT_EQ(CTriPoint(-1051, 1150).InCircle(a, b, c), -1);
    // The same whichever way round the triangle is given.
    EXPECT_EQ(CTriPoint(-1049, 1150).InCircle(a, c, b), 1);
    // A degenerate triangle: off its line counts as inside.
    EXPECT_EQ(CTriPoint(5, 6).InCircle({0, 0}, {1, 1}, {2, 2}), 1);
    EXPECT_EQ(CTriPoint(5, 5).InCircle({0, 0}, {1, 1}, {2, 2}), 0);
}

TEST(Triangulation, PlanesInterpolateTheValues)
{
    std::vector<CTriPoint> points = {{0, 0}, {100, 0}, {0, 100}, {100, 100}};
    // z = 2x - y + 5 over every triangle.
    for (CTriPoint& p : points)
        p.value = 2.0 * p.x - p.y + 5;
    CGrid grid(points.data(), 4);
    grid.ComputePlanes();
    for (const auto& [x, y] : {std::pair{0, 0}, {30, 60}, {99, 1}, {100, 100}, {50, 50}}) {
        const CNode* node = grid.Locate(x, y);
        ASSERT_NE(node, nullptr);
        EXPECT_DOUBLE_EQ(node->Evaluate(x, y), 2.0 * x - y + 5) << x << "," << y;
    }
    CPlane flat;
    flat.FromTriangle(CTriPoint(0, 0), CTriPoint(1, 1), CTriPoint(2, 2));
    EXPECT_EQ(flat.At(7, 3), 0.0);
}
