#pragma once
// An ordered array that owns its elements: removing an element deletes it,
// and copies are made element by element by the owner. Archived as an
// object array whose elements must all be new objects of the class T.

#include "platform/CArchive.h"

#include <memory>
#include <vector>

template <class T>
class COwnedArray
{
public:
    COwnedArray() = default;
    COwnedArray(const COwnedArray&) = delete;
    COwnedArray& operator=(const COwnedArray&) = delete;

    qsizetype GetSize() const { return qsizetype(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    T* GetAt(qsizetype i) const { return m_items[size_t(i)].get(); }
    T* operator[](qsizetype i) const { return GetAt(i); }

    /// Takes ownership of \a item; returns its index.
    qsizetype Add(T* item)
    {
        m_items.emplace_back(item);
        return GetSize() - 1;
    }
    void InsertAt(qsizetype i, T* item) { m_items.emplace(m_items.begin() + i, item); }
    /// Deletes the element at \a i.
    void RemoveAt(qsizetype i) { m_items.erase(m_items.begin() + i); }
    /// Takes the element at \a i out of the array; the caller owns it.
    T* Detach(qsizetype i)
    {
        T* item = m_items[size_t(i)].release();
        m_items.erase(m_items.begin() + i);
        return item;
    }
    void RemoveAll() { m_items.clear(); }

    /// The object-array form: a count, then each element through the
    /// object protocol.
    void Store(CArchive& ar) const
    {
        ar.WriteCount(m_items.size());
        for (const auto& item : m_items)
            ar.WriteObject(item.get());
    }
    /// Appends the elements of an object array; a null, a back reference or
    /// an object of another class is refused. Elements read before a failure
    /// stay.
    void LoadObjects(CArchive& ar)
    {
        const quint64 count = ar.ReadCount();
        ar.CheckAvailable(count, 2);
        for (quint64 i = 0; i < count; ++i)
            Add(ar.ReadOwned<T>());
    }
    /// Appends \a count elements stored one after the other with no tags
    /// (the oldest layouts).
    void LoadUntagged(CArchive& ar, quint64 count)
    {
        ar.CheckAvailable(count, 2);
        for (quint64 i = 0; i < count; ++i) {
            auto item = std::make_unique<T>();
            item->Serialize(ar);
            m_items.push_back(std::move(item));
        }
    }

private:
    std::vector<std::unique_ptr<T>> m_items;
};
