#pragma once
// Archive helpers and fixtures shared by the record tests.

#include "model/CFileSummary.h"
#include "model/CHookup.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"
#include "tests/model/ModelTestUtil.h"

#include <gtest/gtest.h>

#include <functional>

namespace recordstest {

using modeltest::Load;
using modeltest::Store;

// The archive exception raised by \a read; fails the test when none is.
inline CArchiveException LoadFailure(const QByteArray& bytes,
                                     const std::function<void(CArchive&)>& read)
{
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    ar.m_strFileName = QStringLiteral("record.vmr");
    try {
        read(ar);
    } catch (const CArchiveException& e) {
        return e;
    }
    ADD_FAILURE() << "no archive exception";
    return CArchiveException();
}

// A patient with every field set; the summary's lines look like keys.
inline CFileSummary SampleSummary()
{
    CFileSummary s;
    s.m_strFamily = QStringLiteral("Иванова");
    s.m_strFirst = QStringLiteral("Anna");
    s.m_strSecond = QStringLiteral("Petrovna");
    s.m_nYear = 1987;
    s.m_nMonth = 11;
    s.m_nDay = 23;
    s.m_strID = QStringLiteral("A-17");
    s.m_nLeftHanded = 1;
    s.m_nSex = 1;
    s.m_strSummary = QStringLiteral("Line one\r\nFirstName:not a key\r\nID:neither");
    return s;
}

// A hookup of \a channels electrodes E1.. and a default montage E1-E2.
inline void FillHookup(CHookup& hookup, int channels)
{
    hookup.m_strName = QStringLiteral("h");
    for (int i = 1; i <= channels; ++i) {
        auto* e = new CElectrode;
        e->m_strName = QStringLiteral("E%1").arg(i);
        e->m_strConnector = QString::number(i);
        e->m_dGain = 0.25 * i;
        hookup.Add(e);
    }
    hookup.PackElectrodes();
    auto* trace = new CVmTrace;
    trace->m_strFirst = QStringLiteral("E1");
    trace->m_strSecond = QStringLiteral("E2");
    hookup.m_montage.m_strName = QStringLiteral("mono");
    hookup.m_montage.AddTrace(trace);
}

// A writer of raw archive fields, for layouts this program no longer writes.
class Bytes
{
public:
    Bytes& w(WORD v) { return put(v); }
    Bytes& s16(short v) { return put(v); }
    Bytes& l(LONG v) { return put(v); }
    Bytes& dw(DWORD v) { return put(v); }
    Bytes& ll(LONGLONG v) { return put(v); }
    Bytes& d(double v) { return put(v); }
    Bytes& f(float v) { return put(v); }
    Bytes& b(BYTE v) { return put(v); }
    Bytes& str(const QString& s)
    {
        m_bytes += Store([&](CArchive& ar) { ar << s; });
        return *this;
    }
    Bytes& time(const COleDateTime& t) { return l(LONG(t.m_status)).d(t.m_dt); }
    Bytes& raw(const QByteArray& bytes)
    {
        m_bytes += bytes;
        return *this;
    }
    const QByteArray& bytes() const { return m_bytes; }
    operator QByteArray() const { return m_bytes; }

private:
    template <class T>
    Bytes& put(T v)
    {
        m_bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
        return *this;
    }
    QByteArray m_bytes;
};

} // namespace recordstest
