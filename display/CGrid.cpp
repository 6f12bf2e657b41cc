#include "display/CGrid.h"

#include "display/CTriPoint.h"
#include "platform/CException.h"

#include <algorithm>

namespace {

bool InBox(const CTriPoint& p, const CTriPoint& a, const CTriPoint& b)
{
    return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y)
           && p.y <= std::max(a.y, b.y);
}

} // namespace

CGrid::CGrid(CTriPoint* points, int count)
{
    if (count < 3)
        AfxThrowUserException();
    int k = 2;
    while (k < count && points[k].Orient(points[0], points[1]) == 0)
        ++k;
    if (k == count)
        AfxThrowUserException();
    CNode* a = NewNode(&points[0]);
    CNode* b = NewNode(points[k].Orient(points[0], points[1]) > 0 ? &points[1] : &points[k]);
    CNode* c = NewNode(b->m_pVertex == &points[1] ? &points[k] : &points[1]);
    MakeRing(a, b, c);
    m_pStart = a;
    for (int i = 2; i < count; ++i)
        if (i != k)
            Insert(&points[i]);
}

CNode* CGrid::NewNode(CTriPoint* vertex)
{
    CNode& node = m_Nodes.emplace_back();
    node.m_pVertex = vertex;
    return &node;
}

void CGrid::MakeRing(CNode* a, CNode* b, CNode* c)
{
    a->m_pNext = b;
    b->m_pNext = c;
    c->m_pNext = a;
}

void CGrid::SetTwins(CNode* a, CNode* b)
{
    // A rotation is the twin's next edge, so the rings must be final.
    if (a)
        a->m_pRotation = b ? b->m_pNext : nullptr;
    if (b)
        b->m_pRotation = a ? a->m_pNext : nullptr;
}

std::vector<CNode*> CGrid::HullEdges() const
{
    std::vector<CNode*> hull;
    CNode* edge = m_pStart;
    do {
        hull.push_back(edge);
        // Round the edge's end to the hull edge that leaves it.
        CNode* next = edge->m_pNext;
        while (next->m_pRotation)
            next = next->m_pRotation;
        edge = next;
    } while (edge != m_pStart && hull.size() <= m_Nodes.size());
    return hull;
}

int CGrid::HullTest(const CTriPoint& p) const
{
    // The hull is convex (a straight angle at most), so p is outside when
    // it lies beyond one edge's line and on the hull when on another's.
    bool onLine = false;
    for (const CNode* edge : HullEdges()) {
        const std::int64_t o = p.Orient(edge->From(), edge->To());
        if (o < 0)
            return Outside;
        onLine = onLine || o == 0;
    }
    return onLine ? OnEdge : Inside;
}

int CGrid::Walk(const CTriPoint& p, CNode*& node) const
{
    int positive = 0;
    // A walk over a Delaunay triangulation always ends; the bound only
    // guards against a damaged one.
    for (size_t steps = 0; steps < 4 * m_Nodes.size() + 8; ++steps) {
        const std::int64_t o = p.Orient(node->From(), node->To());
        if (o > 0) {
            node = node->m_pNext;
            if (++positive == 3)
                return Inside;
        } else if (o < 0) {
            node = node->m_pRotation;
            positive = 0;
            if (!node)
                return Outside;
        } else if (InBox(p, node->From(), node->To())) {
            return OnEdge;
        } else {
            node = node->m_pNext;
        }
    }
    node = Scan(p);
    if (!node)
        return Outside;
    return p.Orient(node->From(), node->To()) == 0 ? OnEdge : Inside;
}

CNode* CGrid::Scan(const CTriPoint& p) const
{
    for (const CNode& n : m_Nodes) {
        const std::int64_t o0 = p.Orient(n.From(), n.To());
        const std::int64_t o1 = p.Orient(n.m_pNext->From(), n.m_pNext->To());
        const std::int64_t o2 = p.Orient(n.Prev()->From(), n.Prev()->To());
        if (o0 >= 0 && o1 >= 0 && o2 >= 0) {
            if (o1 == 0)
                return n.m_pNext;
            if (o2 == 0)
                return n.Prev();
            return const_cast<CNode*>(&n);
        }
    }
    return nullptr;
}

CNode* CGrid::Locate(int x, int y, CNode* hint) const
{
    CNode* node = hint ? hint : m_pStart;
    if (!node)
        return nullptr;
    const CTriPoint p(x, y);
    return Walk(p, node) == Outside ? nullptr : node;
}

void CGrid::ComputePlanes()
{
    for (CNode& n : m_Nodes)
        n.m_Plane.FromTriangle(n.From(), n.To(), n.Prev()->From());
}

void CGrid::Insert(CTriPoint* p)
{
    switch (HullTest(*p)) {
    case Outside:
        InsertOutside(p);
        return;
    case OnEdge:
        InsertOnHull(p);
        return;
    default:
        break;
    }
    CNode* node = m_pStart;
    const int where = Walk(*p, node);
    if (where == Inside) {
        SplitTriangle(node, p);
    } else if (where == OnEdge && !p->SamePlace(node->From()) && !p->SamePlace(node->To())) {
        SplitEdge(node, p);
    }
}

void CGrid::InsertOutside(CTriPoint* p)
{
    const std::vector<CNode*> hull = HullEdges();
    const size_t m = hull.size();
    std::vector<char> sees(m);
    for (size_t i = 0; i < m; ++i)
        sees[i] = p->Orient(hull[i]->From(), hull[i]->To()) < 0;
    // The edges p sees are one run along the hull; find where it begins.
    size_t first = m;
    for (size_t i = 0; i < m; ++i)
        if (sees[i] && !sees[(i + m - 1) % m]) {
            first = i;
            break;
        }
    if (first == m)
        return;
    CNode* previous = nullptr; // p's edge of the last new triangle
    for (size_t n = 0; n < m && sees[(first + n) % m]; ++n) {
        CNode* edge = hull[(first + n) % m];
        // Triangle p, edge end, edge start, across the edge from the old hull.
        CNode* out = NewNode(p);
        CNode* across = NewNode(edge->m_pNext->m_pVertex);
        CNode* in = NewNode(edge->m_pVertex);
        MakeRing(out, across, in);
        SetTwins(across, edge);
        // p -> this start is the previous triangle's p -> its end.
        if (previous)
            SetTwins(previous, in);
        previous = out;
    }
    m_pStart = previous;
    Legalize(previous);
}

void CGrid::InsertOnHull(CTriPoint* p)
{
    for (CNode* edge : HullEdges())
        if (p->Orient(edge->From(), edge->To()) == 0 && InBox(*p, edge->From(), edge->To())) {
            if (!p->SamePlace(edge->From()) && !p->SamePlace(edge->To()))
                SplitEdge(edge, p);
            return;
        }
}

void CGrid::SplitTriangle(CNode* e0, CTriPoint* p)
{
    CNode* e1 = e0->m_pNext;
    CNode* e2 = e1->m_pNext;
    CNode* t0 = e0->Twin();
    CNode* t1 = e1->Twin();
    CNode* t2 = e2->Twin();
    // a, b, c become a, b, p and b, c, p and c, a, p: triangle i runs
    // along edge i, from its end to p and from p back to its start.
    CNode* edges[3] = {e0, e1, e2};
    CNode* toP[3];
    CNode* fromP[3];
    for (int i = 0; i < 3; ++i) {
        toP[i] = NewNode(edges[(i + 1) % 3]->m_pVertex);
        fromP[i] = NewNode(p);
    }
    for (int i = 0; i < 3; ++i)
        MakeRing(edges[i], toP[i], fromP[i]);
    // The edge to p from corner i+1 pairs with p -> corner i+1, which
    // closes triangle i+1.
    for (int i = 0; i < 3; ++i)
        SetTwins(toP[i], fromP[(i + 1) % 3]);
    SetTwins(e0, t0);
    SetTwins(e1, t1);
    SetTwins(e2, t2);
    Legalize(fromP[0]);
}

CNode* CGrid::SplitSide(CNode* e0, CTriPoint* p)
{
    CNode* e1 = e0->m_pNext;
    CNode* e2 = e1->m_pNext;
    CNode* t1 = e1->Twin();
    CNode* t2 = e2->Twin();
    // a, b, c becomes a, p, c (e0 now a -> p) and p, b, c.
    CNode* pc = NewNode(p);
    CNode* pb = NewNode(p);
    CNode* cp = NewNode(e2->m_pVertex);
    MakeRing(e0, pc, e2);
    MakeRing(pb, e1, cp);
    SetTwins(pc, cp);
    SetTwins(e1, t1);
    SetTwins(e2, t2);
    return pb;
}

void CGrid::SplitEdge(CNode* e0, CTriPoint* p)
{
    CNode* t0 = e0->Twin();
    CNode* pb = SplitSide(e0, p);
    // Across the edge (none on the hull), b -> a becomes b -> p and p -> a.
    CNode* pa = t0 ? SplitSide(t0, p) : nullptr;
    SetTwins(e0, pa);
    SetTwins(t0, pb);
    Legalize(pb);
}

CNode* CGrid::Flip(CNode* head)
{
    // Triangles p, b, c (head p -> b) and c, b, d across b -> c become
    // p, b, d and p, d, c.
    CNode* bc = head->m_pNext;
    CNode* cp = bc->m_pNext;
    CNode* cb = bc->Twin();
    CNode* bd = cb->m_pNext;
    CNode* dc = bd->m_pNext;
    CNode* outHead = head->Twin();
    CNode* outCp = cp->Twin();
    CNode* outBd = bd->Twin();
    CNode* outDc = dc->Twin();
    CTriPoint* p = head->m_pVertex;
    CTriPoint* d = dc->m_pVertex;
    CNode* dp = bc;
    CNode* pd = cb;
    dp->m_pVertex = d;
    pd->m_pVertex = p;
    MakeRing(head, bd, dp);
    MakeRing(pd, dc, cp);
    SetTwins(dp, pd);
    SetTwins(head, outHead);
    SetTwins(bd, outBd);
    SetTwins(dc, outDc);
    SetTwins(cp, outCp);
    return pd;
}

void CGrid::Legalize(CNode* any)
{
    // p's edges, in rotation order from the first when p is on the hull.
    CNode* first = any;
    for (CNode* back = first->Prev()->Twin(); back && back != any; back = back->Prev()->Twin())
        first = back;
    std::vector<CNode*> stack;
    CNode* n = first;
    do {
        stack.push_back(n);
        n = n->m_pRotation;
    } while (n && n != first);
    // The list's head is the stack's top.
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        CNode* head = stack.back();
        CNode* across = head->m_pNext->Twin();
        if (!across) {
            stack.pop_back();
            continue;
        }
        const CTriPoint& d = *across->Prev()->m_pVertex;
        if (d.InCircle(head->From(), head->To(), head->Prev()->From()) > 0)
            stack.push_back(Flip(head));
        else
            stack.pop_back();
    }
}
