#pragma once
// Small archived records for the archive tests: they count their live
// instances so that a test can prove a failed load leaks nothing.

#include "platform/CArchive.h"
#include "platform/CObject.h"

#include <QString>

class CTestA : public CObject
{
    DECLARE_SERIAL(CTestA)
public:
    CTestA() { ++s_live; }
    explicit CTestA(LONG value) : m_value(value) { ++s_live; }
    ~CTestA() override { --s_live; }
    void Serialize(CArchive& ar) override;

    LONG m_value = 0;
    static inline int s_live = 0;
};

class CTestB : public CObject
{
    DECLARE_SERIAL(CTestB)
public:
    CTestB() { ++s_live; }
    explicit CTestB(const QString& name) : m_name(name) { ++s_live; }
    ~CTestB() override { --s_live; }
    void Serialize(CArchive& ar) override;

    QString m_name;
    static inline int s_live = 0;
};
