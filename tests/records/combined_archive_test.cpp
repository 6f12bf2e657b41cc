// One archive holding every kind of record a document stores, as the
// document's content image lays them out: the numbering of classes and
// objects runs on across all of them.

#include "model/CChunkPtrArr.h"
#include "model/CEventPtrArr.h"
#include "model/CFileSummary.h"
#include "model/CIntervalArray.h"
#include "tests/records/RecordsTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

using namespace recordstest;

namespace {

CVmTrace* NewTrace(const char* first, const char* second)
{
    auto* t = new CVmTrace;
    t->m_strFirst = QString::fromLatin1(first);
    t->m_strSecond = QString::fromLatin1(second);
    return t;
}

struct Content {
    CMontage montages[2];
    CChunkPtrArr chunks;
    CEventPtrArr events;
    CIntervalArray intervals;
    CFileSummary summary;
    ARange selection;

    void Fill()
    {
        montages[0].m_strName = QStringLiteral("m");
        montages[0].AddTrace(NewTrace("Fp1", "A1"));
        montages[1].m_strName = QStringLiteral("n");
        montages[1].AddTrace(NewTrace("Cz", ""));
        for (int i = 0; i < 2; ++i) {
            CRefPtr<CChunk> chunk(new CChunk);
            chunk->m_timeStart = COleDateTime(45000.0 + i);
            chunk->m_nLength = 1000 * (i + 1);
            chunk->m_nBytesPerSample = 4;
            chunk->m_dSamplingRate = 500;
            chunk->m_nFileOffset = 4096LL * i;
            CHookup& h = chunk->m_hookup;
            h.m_strName = QStringLiteral("hookup %1").arg(i);
            for (const char* name : {"Fp1", "A1"}) {
                auto* e = new CElectrode;
                e->m_strName = QString::fromLatin1(name);
                h.Add(e);
            }
            h.PackElectrodes();
            h.MakeDefault();
            chunks.Add(chunk.get());
        }
        for (int i = 0; i < 3; ++i) {
            auto* e = new CVmEvent;
            e->m_time = COleDateTime(45000.5);
            e->m_strLabel = QStringLiteral("event %1").arg(i);
            events.InsertSorted(e);
        }
        for (const char* name : {"Sleep", "HV"}) {
            auto* range = new ARange(QString::fromLatin1(name));
            range->AddRange(COleDateTime(45000.1), COleDateTime(45000.2));
            intervals.Add(range);
        }
        summary.m_strFamily = QStringLiteral("Petrov");
        summary.m_nYear = 1990;
        selection.AddRange(COleDateTime(45000.3), COleDateTime(45000.4));
    }

    void Serialize(CArchive& ar)
    {
        for (CMontage& m : montages)
            m.Serialize(ar);
        chunks.Serialize(ar);
        events.Serialize(ar);
        intervals.Serialize(ar);
        summary.Serialize(ar);
        selection.Serialize(ar);
    }
};

} // namespace

TEST(CombinedArchive, EveryRecordKindSharesOneNumbering)
{
    Content stored;
    stored.Fill();
    const QByteArray bytes = Store([&](CArchive& ar) { stored.Serialize(ar); });

    // Each class record is written once, the first time its class appears.
    for (const char* name : {"CTrace", "CElectrode", "ARange"})
        EXPECT_EQ(bytes.count(QByteArray(name)), 1) << name;
    // CTrace is class 1, its objects 2 and 3; CElectrode is class 4 with
    // objects 5 and 6, the first default trace is 7; the second hookup's
    // objects are 8 to 10; ARange is class 11: the second interval is tagged
    // as its known class.
    EXPECT_EQ(bytes.count(vmtest::FromHex("04 80 0c 00 02 41 31")), 2) << "A1 of both hookups";
    EXPECT_TRUE(bytes.contains(Bytes().w(0x800B).str(QStringLiteral("HV")).bytes()));

    Content loaded;
    Load(bytes, [&](CArchive& ar) { loaded.Serialize(ar); });
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(loaded.montages[i].IsEqual(stored.montages[i]));
    ASSERT_EQ(loaded.chunks.GetSize(), 2);
    for (int i = 0; i < 2; ++i) {
        const CChunk* a = loaded.chunks[i];
        const CChunk* b = stored.chunks[i];
        EXPECT_TRUE(a->m_hookup.IsEqual(&b->m_hookup));
        EXPECT_TRUE(a->m_hookup.m_montage.IsEqual(b->m_hookup.m_montage));
        EXPECT_EQ(a->m_hookup.m_montage.GetTraceCount(), 1);
        EXPECT_EQ(a->m_nLength, b->m_nLength);
        EXPECT_EQ(a->m_nFileOffset, b->m_nFileOffset);
        EXPECT_EQ(a->m_timeStart, b->m_timeStart);
        EXPECT_EQ(a->m_b32Bit, 0);
    }
    ASSERT_EQ(loaded.events.GetSize(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(loaded.events[i]->m_strLabel, stored.events[i]->m_strLabel);
    ASSERT_EQ(loaded.intervals.GetSize(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded.intervals[i]->m_strName, stored.intervals[i]->m_strName);
        EXPECT_EQ(loaded.intervals[i]->GetRange(0), stored.intervals[i]->GetRange(0));
    }
    EXPECT_FALSE(loaded.summary.IsDifferent(stored.summary));
    ASSERT_EQ(loaded.selection.GetSize(), 1);
    EXPECT_EQ(loaded.selection.GetRange(0), stored.selection.GetRange(0));

    // Stored again, the image is the same byte for byte.
    EXPECT_EQ(Store([&](CArchive& ar) { loaded.Serialize(ar); }), bytes);
}
