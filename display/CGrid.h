#pragma once
// A Delaunay triangulation of integer points, kept as half-edges (CNode),
// built by inserting one point at a time and flipping edges until every
// triangle's circle is empty. It evaluates a value linearly over each
// triangle. The points belong to the caller and must outlive the grid.

#include "display/CNode.h"

#include <deque>
#include <vector>

class CTriPoint;

class CGrid
{
public:
    /// Result of Walk and HullTest.
    enum Where { Outside = -1, OnEdge = 0, Inside = 1 };

    /// Triangulates \a points in order. Throws CUserException with fewer
    /// than three points or when all lie on one line.
    CGrid(CTriPoint* points, int count);
    CGrid(const CGrid&) = delete;
    CGrid& operator=(const CGrid&) = delete;

    /// Adds \a p (not owned); a point on an existing vertex is ignored.
    void Insert(CTriPoint* p);
    /// An edge of the triangle holding (x, y), searched from \a hint (else
    /// the start node); null outside the triangulation.
    CNode* Locate(int x, int y, CNode* hint = nullptr) const;
    /// Each triangle's plane through its vertices' values.
    void ComputePlanes();

    /// Inside (1), on (0) or outside (-1) the hull.
    int HullTest(const CTriPoint& p) const;
    /// Walks from \a node towards \a p: Inside with \a node an edge of the
    /// triangle holding p, OnEdge with \a node the edge through p, Outside
    /// with \a node null.
    int Walk(const CTriPoint& p, CNode*& node) const;

    /// A hull edge.
    CNode* GetStart() const { return m_pStart; }
    const std::deque<CNode>& GetNodes() const { return m_Nodes; }
    /// The hull edges in order, from the start node.
    std::vector<CNode*> HullEdges() const;

private:
    CNode* NewNode(CTriPoint* vertex);
    static void MakeRing(CNode* a, CNode* b, CNode* c);
    /// Makes \a a and \a b (null: none) the two sides of one edge.
    static void SetTwins(CNode* a, CNode* b);
    void InsertOutside(CTriPoint* p);
    void InsertOnHull(CTriPoint* p);
    void SplitTriangle(CNode* edge, CTriPoint* p);
    /// Splits the triangle(s) on both sides of \a edge at p.
    void SplitEdge(CNode* edge, CTriPoint* p);
    /// Splits the triangle of \a edge (a -> b) at p on the edge into
    /// a, p, c (the edge now a -> p) and p, b, c; returns p -> b, whose
    /// twin is left to the caller.
    CNode* SplitSide(CNode* edge, CTriPoint* p);
    /// Flips edges around the new point \a p (one of its edges \a any)
    /// until the circles are empty.
    void Legalize(CNode* any);
    /// Replaces the edge opposite \a head's origin by one from that origin
    /// to the far vertex; returns the origin's edge in the other triangle.
    CNode* Flip(CNode* head);
    /// The slow search of Locate, should a walk go round in circles.
    CNode* Scan(const CTriPoint& p) const;

    std::deque<CNode> m_Nodes;
    CNode* m_pStart = nullptr;
};
