#pragma once
// One directed edge (half-edge) of a triangle of a CGrid, from its vertex
// to the next edge's vertex. The three edges of a triangle form a ring on
// whose inner side Orient is positive. The rotation is the next edge with
// the same origin: the edge after this edge's opposite one in the
// neighbouring triangle, null on the hull.

#include "display/CPlane.h"

class CTriPoint;

class CNode
{
public:
    /// The plane of this edge's triangle at (x, y).
    double Evaluate(int x, int y) const { return m_Plane.At(x, y); }

    const CTriPoint& From() const { return *m_pVertex; }
    const CTriPoint& To() const { return *m_pNext->m_pVertex; }
    CNode* Prev() const { return m_pNext->m_pNext; }
    /// The same edge in the neighbouring triangle, running the other way.
    CNode* Twin() const { return m_pRotation ? m_pRotation->Prev() : nullptr; }

    CPlane m_Plane;
    CTriPoint* m_pVertex = nullptr; // not owned
    CNode* m_pNext = nullptr;
    CNode* m_pRotation = nullptr;
};
