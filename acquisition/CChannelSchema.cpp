/*
 * Holds a selection of channels and moves it to and from a registry key. Reset comes first: the
 * names it is given fix the channel count that Load and Save go by, and it keeps the names and
 * active flags equally long. The flags are stored as one string with a character per channel, the
 * names as one value each.
 */
#include "acquisition/CChannelSchema.h"

#include "core/settings/CRegistryKey.h"

#include <algorithm>

namespace {

// Pads to three digits, so channel 7 is stored as name007.
QString NameValue(int channel)
{
    return QStringLiteral("name%1").arg(channel, 3, 10, QLatin1Char('0'));
}

const QString kName = QStringLiteral("Name");
const QString kSpeed = QStringLiteral("speed");
const QString kChannels = QStringLiteral("channels");
const QString kMontage = QStringLiteral("default_montage");
const QString kMontageName = QStringLiteral("default_montage_name");

} // namespace

void CChannelSchema::Reset(const QStringList& names)
{
    m_strName.clear();
    m_nSpeed = 0;
    m_names = names;
    m_active.assign(size_t(names.size()), 0);
    m_montage.RemoveAll();
    m_montage.m_strName.clear();
}

// The kMaxActiveFlags bound is applied here, not in SetActive: a flag set for channel 130 is kept,
// yet reads as inactive and Save writes it as 0.
bool CChannelSchema::IsActive(int channel) const
{
    return channel >= 0 && channel < int(m_active.size()) && channel < kMaxActiveFlags
           && m_active[size_t(channel)] != 0;
}

void CChannelSchema::SetActive(int channel, bool active)
{
    if (channel >= 0 && channel < int(m_active.size()))
        m_active[size_t(channel)] = active ? 1 : 0;
}

void CChannelSchema::Load(const CRegistryKey& key)
{
    m_strName = key.GetString(kName);
    m_nSpeed = key.GetInt(kSpeed, 0);
    for (int i = 0; i < GetChannelCount(); ++i)
        m_names[i] = key.GetString(NameValue(i), m_names[i]);
    // A string shorter than the channel list leaves the rest inactive: 101 with five channels
    // gives 1, 0, 1, 0, 0. With no stored value, channels 0 to 99 come out active.
    const QString flags = key.GetString(kChannels, QString(kDefaultActive, QLatin1Char('1')));
    for (int i = 0; i < GetChannelCount(); ++i)
        m_active[size_t(i)] = i < flags.size() && flags[i] == QLatin1Char('1') ? 1 : 0;
    m_montage.FromText(key.GetString(kMontage));
    m_montage.m_strName = key.GetString(kMontageName);
}

void CChannelSchema::Save(CRegistryKey& key) const
{
    key.SetString(kName, m_strName);
    key.SetString(kMontage, m_montage.ToText());
    key.SetString(kMontageName, m_montage.m_strName);
    key.SetInt(kSpeed, m_nSpeed);
    QString flags;
    for (int i = 0; i < GetChannelCount(); ++i) {
        key.SetString(NameValue(i), m_names[i]);
        flags += IsActive(i) ? QLatin1Char('1') : QLatin1Char('0');
    }
    key.SetString(kChannels, flags);
}

bool CChannelSchema::IsEqual(const CChannelSchema& other) const
{
    return m_strName == other.m_strName && m_nSpeed == other.m_nSpeed && m_names == other.m_names
           && m_active == other.m_active && m_montage.IsEqual(other.m_montage);
}

CChannelSchema& CChannelSchema::Copy(const CChannelSchema& other)
{
    m_strName = other.m_strName;
    m_nSpeed = other.m_nSpeed;
    m_names = other.m_names;
    m_active = other.m_active;
    m_montage.Copy(other.m_montage);
    return *this;
}
