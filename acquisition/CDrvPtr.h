#pragma once
// One held reference to a driver: taken on copy, dropped on destruction.

#include "acquisition/CVmDrv.h"

#include <utility>

class CDrvPtr
{
public:
    CDrvPtr() = default;
    /// Takes a new reference to \a driver.
    explicit CDrvPtr(CVmDrv* driver) : m_p(driver)
    {
        if (m_p)
            m_p->AddRef();
    }
    CDrvPtr(const CDrvPtr& other) : CDrvPtr(other.m_p) {}
    CDrvPtr(CDrvPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    CDrvPtr& operator=(CDrvPtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~CDrvPtr()
    {
        if (m_p)
            m_p->Release();
    }

    /// Wraps a reference the caller already holds (a factory's first one).
    static CDrvPtr Adopt(CVmDrv* driver)
    {
        CDrvPtr p;
        p.m_p = driver;
        return p;
    }

    CVmDrv* get() const { return m_p; }
    CVmDrv* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    CVmDrv* m_p = nullptr;
};
