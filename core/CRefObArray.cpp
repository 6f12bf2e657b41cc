/*
 * Pairs the base array's operations with AddRef and Release so that a non-null element stays
 * referenced while it is stored. Elements leave the array before they are released, because a
 * release may run a destructor. Append, Copy and loading all store through Add, which takes the
 * reference.
 */
#include "core/CRefObArray.h"

#include "platform/CArchive.h"

IMPLEMENT_SERIAL(CRefObArray, CObArray, 1)

CRefObArray::~CRefObArray()
{
    RemoveAll();
}

CRefObArray& CRefObArray::operator=(const CRefObArray& other)
{
    if (&other != this)
        Copy(other);
    return *this;
}

void CRefObArray::RemoveAll()
{
    // Released from index 0 upwards; the array is emptied first so that a
    // destructor that looks at this array finds it consistent.
    std::vector<CObject*> old;
    old.swap(m_data);
    for (CObject* object : old)
        Release(static_cast<CRefObject*>(object));
}

void CRefObArray::RemoveAt(qsizetype index, qsizetype count)
{
    // Keeps the pointers, which the base call is about to drop; index plus count must not exceed
    // the size.
    std::vector<CObject*> removed(m_data.begin() + index, m_data.begin() + index + count);
    CObArray::RemoveAt(index, count);
    for (CObject* object : removed)
        Release(static_cast<CRefObject*>(object));
}

qsizetype CRefObArray::Add(CRefObject* object)
{
    const qsizetype index = CObArray::Add(object);
    AddRef(object);
    return index;
}

qsizetype CRefObArray::Append(const CRefObArray& other)
{
    // Also the index of the first appended element: appending to an array of three returns 3.
    const qsizetype before = GetSize();
    // A copy of the pointers first: other may be this array.
    const std::vector<CObject*> items(other.m_data);
    for (CObject* object : items)
        Add(static_cast<CRefObject*>(object));
    return before;
}

void CRefObArray::InsertAt(qsizetype index, CRefObject* object)
{
    CObArray::InsertAt(index, object, 1);
    AddRef(object);
}

void CRefObArray::SetAt(qsizetype index, CRefObject* object)
{
    // Taken before the release: storing an object over itself at count 1 goes to 2 and back, where
    // the reverse order would delete it.
    AddRef(object);
    CRefObject* old = GetAt(index);
    CObArray::SetAt(index, object);
    Release(old);
}

void CRefObArray::Copy(const CRefObArray& other)
{
    // Without this, RemoveAll would empty the source as well.
    if (&other == this)
        return;
    RemoveAll();
    for (CObject* object : other.m_data)
        Add(static_cast<CRefObject*>(object));
}

void CRefObArray::SetSize(qsizetype newSize)
{
    while (GetSize() > newSize && GetSize() > 0)
        RemoveAt(GetSize() - 1);
    CObArray::SetSize(newSize);
}

void CRefObArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        CObArray::Serialize(ar);
        return;
    }
    LoadElements(ar, RUNTIME_CLASS(CRefObject), true);
}

void CRefObArray::LoadElements(CArchive& ar, const CRuntimeClass* cls, bool allowNull)
{
    RemoveAll();
    const quint64 count = ar.ReadCount();
    // Comes before the reserve, so that memory is not set aside for an unchecked count.
    ar.CheckAvailable(count, 2); // every element has at least its tag
    m_data.reserve(size_t(count));
    for (quint64 i = 0; i < count; ++i) {
        auto* element = static_cast<CRefObject*>(ar.ReadObject(cls));
        if (!element && !allowNull)
            AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
        Add(element);
    }
}
