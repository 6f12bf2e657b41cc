#pragma once
// The base of records that several owners share. The count starts at 0: a
// new object belongs to nobody until its first holder calls AddRef, and it
// is deleted when Release takes the count from 1 to 0.

#include "platform/CObject.h"

#include <atomic>
#include <utility>

class CRefObject : public CObject
{
    DECLARE_DYNCREATE(CRefObject)
public:
    CRefObject() = default;
    // A copy is a new object, held by nobody.
    CRefObject(const CRefObject& other) : CObject(other) {}
    CRefObject& operator=(const CRefObject&) { return *this; }
    ~CRefObject() override = default;

    int GetRefCount() const { return m_nRefCount.load(std::memory_order_relaxed); }

    // Both accept null and then do nothing. Release below 0 deletes
    // nothing; the count goes negative (a fault of the caller).
    friend void AddRef(const CRefObject* object);
    friend void Release(const CRefObject* object);

private:
    mutable std::atomic<int> m_nRefCount{0};
};

void AddRef(const CRefObject* object);
void Release(const CRefObject* object);

// Holds one reference for as long as it lives.
template <class T>
class CRefPtr
{
public:
    CRefPtr() = default;
    CRefPtr(T* object) : m_p(object) { AddRef(m_p); }
    CRefPtr(const CRefPtr& o) : m_p(o.m_p) { AddRef(m_p); }
    CRefPtr(CRefPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ~CRefPtr() { Release(m_p); }
    CRefPtr& operator=(CRefPtr o) noexcept
    {
        std::swap(m_p, o.m_p);
        return *this;
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    void reset(T* object = nullptr) { *this = CRefPtr(object); }

private:
    T* m_p = nullptr;
};
