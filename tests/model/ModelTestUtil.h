#pragma once
// Archive helpers and a scripted application for the model tests.

#include "model/AppServices.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"

#include <QHash>

#include <gtest/gtest.h>

#include <functional>

namespace modeltest {

// The bytes an archive holds after \a write ran on it.
inline QByteArray Store(const std::function<void(CArchive&)>& write)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        ar.Close();
    }
    return file.data();
}

inline QByteArray Store(CObject& object)
{
    return Store([&](CArchive& ar) { object.Serialize(ar); });
}

// Runs \a read on a loading archive over \a bytes and checks that it used
// them all.
inline void Load(const QByteArray& bytes, const std::function<void(CArchive&)>& read)
{
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    read(ar);
    ASSERT_EQ(ar.BytesLeft(), 0u);
}

inline void Load(const QByteArray& bytes, CObject& object)
{
    Load(bytes, [&](CArchive& ar) { object.Serialize(ar); });
}

// The cause and text of the archive exception \a read raises.
inline std::pair<int, QString> LoadError(const QByteArray& bytes,
                                         const std::function<void(CArchive&)>& read)
{
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    try {
        read(ar);
    } catch (const CArchiveException& e) {
        return {e.m_cause, e.GetErrorMessage()};
    }
    return {CArchiveException::none, {}};
}

class FakeApp : public AppServices
{
public:
    FakeApp() { SetAppServices(this); }
    ~FakeApp() override { SetAppServices(nullptr); }

    CPoint GetElectrodePlace(const QString& name) const override { return places.value(name); }
    bool IsMasterMode() const override { return masterMode; }
    void UpdateAllDocViews(QObject*, int hint) override { hints.append(hint); }
    COleDateTime GetTime() const override { return now; }
    MontageDialogs* GetMontageDialogs() const override { return montageDialogs; }

    QHash<QString, CPoint> places;
    MontageDialogs* montageDialogs = nullptr;
    COleDateTime now = COleDateTime(2024, 3, 5, 10, 0, 0);
    bool masterMode = false;
    QList<int> hints;
};

} // namespace modeltest
