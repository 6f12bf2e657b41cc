#pragma once
// An object array that holds exactly one reference on every non-null
// element: storing takes one, removing or replacing releases one.

#include "core/CRefObject.h"
#include "platform/CObArray.h"

class CRefObArray : public CObArray
{
    DECLARE_SERIAL(CRefObArray)
public:
    CRefObArray() = default;
    CRefObArray(const CRefObArray& other) : CObArray() { Copy(other); }
    ~CRefObArray() override;
    virtual CRefObArray& operator=(const CRefObArray& other);

    CRefObject* GetAt(qsizetype i) const { return static_cast<CRefObject*>(m_data[size_t(i)]); }
    CRefObject* operator[](qsizetype i) const { return GetAt(i); }

    void RemoveAll();
    void RemoveAt(qsizetype index, qsizetype count = 1);
    qsizetype Add(CRefObject* object);
    qsizetype Append(const CRefObArray& other);
    void InsertAt(qsizetype index, CRefObject* object);
    void SetAt(qsizetype index, CRefObject* object);
    void Copy(const CRefObArray& other);
    void SetSize(qsizetype newSize);

    // Loading first releases every element, then takes one reference on each
    // element as it is read (two for an object the archive yields twice).
    // Elements must be reference-counted records.
    void Serialize(CArchive& ar) override;

protected:
    // Loading for the typed lists: replaces the elements by a count and
    // that many objects of class \a cls (or derived); a null element is
    // refused unless \a allowNull.
    void LoadElements(CArchive& ar, const CRuntimeClass* cls, bool allowNull);

private:
    // The untracked base operations would break the one-reference rule.
    using CObArray::SetAtGrow;
};
