/*
 * Grows, edits and archives a vector of object pointers. Slots made by growing are null, and
 * shrinking or removing drops pointers without deleting their objects. Loading replaces the whole
 * content, in the order it was stored.
 */
#include "platform/CObArray.h"

#include "platform/CArchive.h"

IMPLEMENT_SERIAL(CObArray, CObject, 0)

void CObArray::SetSize(qsizetype newSize)
{
    m_data.resize(size_t(std::max<qsizetype>(newSize, 0)), nullptr);
}

void CObArray::SetAtGrow(qsizetype i, CObject* object)
{
    // Setting index 5 in an array of 2 makes the size 6, with null in 2 to 4.
    if (i >= GetSize())
        SetSize(i + 1);
    m_data[size_t(i)] = object;
}

qsizetype CObArray::Add(CObject* object)
{
    m_data.push_back(object);
    return GetSize() - 1;
}

void CObArray::InsertAt(qsizetype i, CObject* object, qsizetype count)
{
    if (count <= 0)
        return;
    if (i >= GetSize()) {
        // Past the end: the gap is filled with null slots.
        SetSize(i);
        m_data.insert(m_data.end(), size_t(count), object);
        return;
    }
    m_data.insert(m_data.begin() + i, size_t(count), object);
}

void CObArray::RemoveAt(qsizetype i, qsizetype count)
{
    m_data.erase(m_data.begin() + i, m_data.begin() + i + count);
}

void CObArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(quint64(m_data.size()));
        for (CObject* object : m_data)
            ar.WriteObject(object);
        return;
    }
    const quint64 count = ar.ReadCount();
    // Comes before the clear and the reserve, so the count is held against the archive before
    // memory is set aside for it.
    ar.CheckAvailable(count, 2); // every element has at least its tag
    m_data.clear();
    m_data.reserve(size_t(count));
    for (quint64 i = 0; i < count; ++i)
        m_data.push_back(ar.ReadObject(nullptr));
}
