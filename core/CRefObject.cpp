/*
 * Counts references inside the object, which is deleted when the last one is released; null is
 * ignored.
 */
#include "core/CRefObject.h"

#include <QtGlobal>

IMPLEMENT_DYNCREATE(CRefObject, CObject)

void AddRef(const CRefObject* object)
{
    if (object)
        object->m_nRefCount.fetch_add(1, std::memory_order_relaxed);
}

void Release(const CRefObject* object)
{
    if (!object)
        return;
    // Acquire-release ordering makes other threads' earlier writes visible before the delete.
    const int before = object->m_nRefCount.fetch_sub(1, std::memory_order_acq_rel);
    Q_ASSERT_X(before > 0, "Release", "released more often than referenced");
    if (before == 1)
        delete object;
}
