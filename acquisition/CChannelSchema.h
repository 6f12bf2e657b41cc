#pragma once
// The user's choice of channels for one device type: which inputs record,
// under which electrode names, at which speed, with which default montage.
// Kept in a subkey of the application key ("DrvDemo25").

#include "model/CMontage.h"

#include <QString>
#include <QStringList>

#include <vector>

class CRegistryKey;

class CChannelSchema
{
public:
    /// Channels beyond this many are never active.
    static constexpr int kMaxActiveFlags = 128;
    /// Channels counted active when the "channels" value is missing.
    static constexpr int kDefaultActive = 100;

    /// Back to an empty schema of \a names, the device's default channel
    /// names, one per channel; every channel inactive.
    void Reset(const QStringList& names);

    /// Reads what the key holds; a missing value keeps the default above it
    /// (Name becomes empty).
    void Load(const CRegistryKey& key);
    /// Writes Name, default_montage, default_montage_name, speed, the names
    /// and last channels.
    void Save(CRegistryKey& key) const;
    bool IsEqual(const CChannelSchema& other) const;
    CChannelSchema& Copy(const CChannelSchema& other);

    int GetChannelCount() const { return int(m_names.size()); }
    bool IsActive(int channel) const;
    void SetActive(int channel, bool active);

    QString m_strName;
    int m_nSpeed = 0;
    QStringList m_names;        // one per channel
    std::vector<int> m_active;  // one per channel, 0 or 1
    CMontage m_montage;         // the default montage, with its name
};
