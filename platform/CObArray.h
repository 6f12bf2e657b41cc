#pragma once
// An array of object pointers that does not own them, archived as a count
// followed by each element through the object protocol.

#include "platform/CObject.h"

#include <vector>

class CObArray : public CObject
{
    DECLARE_SERIAL(CObArray)
public:
    CObArray() = default;
    ~CObArray() override = default;

    qsizetype GetSize() const { return qsizetype(m_data.size()); }
    qsizetype GetCount() const { return GetSize(); }
    qsizetype GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return m_data.empty(); }

    CObject* GetAt(qsizetype i) const { return m_data[size_t(i)]; }
    CObject* operator[](qsizetype i) const { return m_data[size_t(i)]; }
    CObject* const* GetData() const { return m_data.data(); }

    void SetSize(qsizetype newSize);
    void SetAtGrow(qsizetype i, CObject* object);
    qsizetype Add(CObject* object);
    void InsertAt(qsizetype i, CObject* object, qsizetype count = 1);
    void SetAt(qsizetype i, CObject* object) { m_data[size_t(i)] = object; }
    void RemoveAt(qsizetype i, qsizetype count = 1);
    void RemoveAll() { m_data.clear(); }

    // Count, then each element with WriteObject / ReadObject.
    void Serialize(CArchive& ar) override;

    auto begin() const { return m_data.begin(); }
    auto end() const { return m_data.end(); }

protected:
    std::vector<CObject*> m_data;
};
