/*
 * Keeps one working channel schema beside a list of owned, named ones and moves data between them
 * by copying whole schemas: Choose copies a saved one into the working one, SaveAs copies the
 * working one into the list. Load fills both from the registry key and Commit writes both back, so
 * the edits in between touch memory only. The bandwidth and channel methods translate control
 * positions into the working schema, guided by the request's device names and offered bandwidths.
 */
#include "acquisition/EegPropertiesModel.h"

#include "acquisition/ChannelDialogStrings.h"
#include "core/settings/CRegistryKey.h"
#include "core/strings/StringTable.h"

const QString EegPropertiesModel::kSavedKey = QStringLiteral("saved_schemas");

namespace {

const QString kLA = QStringLiteral("LA");
const QString kRA = QStringLiteral("RA");
const QString kECG = QStringLiteral("ECG");

// Indexed by the same position as the request's offered flags, so the order and length of the two
// must agree.
constexpr UINT kBandwidthTexts[] = {IDS_BANDWIDTH_35, IDS_BANDWIDTH_70, IDS_BANDWIDTH_140};

} // namespace

EegPropertiesModel::EegPropertiesModel(EegPropertiesRequest request) : m_request(std::move(request))
{
    m_working.Reset(m_request.defaultNames);
}

void EegPropertiesModel::Load()
{
    const CRegistryKey key(m_request.key);
    // The reset comes first so that loading starts from the device's names and not from earlier
    // edits.
    m_working.Reset(m_request.defaultNames);
    m_working.Load(key);
    m_saved.clear();
    const CRegistryKey saved(kSavedKey, key.GetKey());
    // An empty name ends the enumeration; the list keeps the order in which the subkeys come.
    for (int i = 0;; ++i) {
        const QString name = saved.EnumKey(i);
        if (name.isEmpty())
            break;
        auto schema = std::make_unique<CChannelSchema>();
        schema->Reset(m_request.defaultNames);
        schema->Load(CRegistryKey(name, saved.GetKey()));
        m_saved.push_back(std::move(schema));
    }
}

void EegPropertiesModel::Commit() const
{
    CRegistryKey key(m_request.key);
    m_working.Save(key);
    // Saving alone would leave the subkeys of schemas dropped from the list, and the next Load
    // would bring them back, so the old tree goes first.
    key.DeleteTree(kSavedKey);
    const CRegistryKey saved(kSavedKey, key.GetKey());
    for (const auto& schema : m_saved) {
        CRegistryKey one(schema->m_strName, saved.GetKey());
        schema->Save(one);
    }
}

QStringList EegPropertiesModel::BandwidthEntries() const
{
    QStringList entries;
    for (size_t i = 0; i < m_request.offered.size(); ++i)
        if (m_request.offered[i])
            entries << LoadStr(kBandwidthTexts[i]);
    return entries;
}

int EegPropertiesModel::BandwidthIndex() const
{
    const int speed = m_working.m_nSpeed;
    // Only offered entries count. With offered {true, false, true} the list is 35 Hz and 140 Hz,
    // so speed 1 means 140 Hz and speed 2 gives -1.
    return speed >= 0 && speed < int(BandwidthEntries().size()) ? speed : -1;
}

void EegPropertiesModel::SetBandwidthIndex(int index)
{
    if (index >= 0 && index < int(BandwidthEntries().size()))
        m_working.m_nSpeed = index;
}

int EegPropertiesModel::FindChannel(const QString& name, bool last) const
{
    // By the device's own names: a renamed ECG input stays a check box.
    const QStringList& names = m_request.defaultNames;
    return int(last ? names.lastIndexOf(name) : names.indexOf(name));
}

bool EegPropertiesModel::IsCheckable(int i) const
{
    if (!m_request.modelA)
        return true;
    const QString& name = m_request.defaultNames[i];
    return name == kLA || name == kRA || name == kECG;
}

int EegPropertiesModel::LinkedChannel(int i) const
{
    if (!m_request.modelA)
        return -1;
    const int la = FindChannel(kLA, false);
    const int ra = FindChannel(kRA, true);
    if (la < 0 || ra < 0)
        return -1;
    // The link runs both ways. With LA at 0 and RA at 2 and 3, channel 0 gives 3, 3 gives 0, and 2
    // gives -1.
    return i == la ? ra : i == ra ? la : -1;
}

void EegPropertiesModel::SetActive(int i, bool active)
{
    m_working.SetActive(i, active);
    // Sets the partner on the schema directly; calling this method for it would come back to
    // channel i and recurse without end.
    if (const int linked = LinkedChannel(i); linked >= 0)
        m_working.SetActive(linked, active);
}

QString EegPropertiesModel::ChannelText(int i) const
{
    const QString& name = m_working.m_names[i];
    return m_request.modelA && IsCheckable(i) ? name + QStringLiteral("++") : name;
}

int EegPropertiesModel::SelectedSaved() const
{
    for (size_t i = 0; i < m_saved.size(); ++i)
        if (m_saved[i]->IsEqual(m_working))
            return int(i);
    return -1;
}

std::vector<EegPropertiesModel::Entry> EegPropertiesModel::Entries(int* selected) const
{
    std::vector<Entry> entries;
    bool seen = false;
    for (size_t i = 0; i < m_saved.size(); ++i) {
        entries.push_back({m_saved[i]->m_strName, int(i)});
        seen = seen || m_saved[i]->m_strName == m_working.m_strName;
    }
    // Saved schemas fill the entries in list order, so a saved index is also an entry index. The
    // extra working entry comes last: with three saved schemas it is entry 3.
    int chosen = SelectedSaved();
    if (chosen < 0) {
        const QString pattern = LoadStr(seen ? IDS_SCHEMA_MODIFIED : IDS_SCHEMA_CURRENT);
        entries.push_back({QString(pattern).replace(QLatin1String("%s"), m_working.m_strName), -1});
        chosen = int(entries.size()) - 1;
    }
    if (selected)
        *selected = chosen;
    return entries;
}

void EegPropertiesModel::Choose(int i)
{
    // The working entry's -1 falls out here, so choosing it leaves the working schema as it is.
    if (i >= 0 && i < SavedCount())
        m_working.Copy(*m_saved[size_t(i)]);
}

void EegPropertiesModel::Delete(int i)
{
    // The schemas behind i move down by one, so indices from an earlier Entries call no longer
    // hold.
    if (i >= 0 && i < SavedCount())
        m_saved.erase(m_saved.begin() + i);
}

QString EegPropertiesModel::RefuseName(const QString& name)
{
    for (const QChar c : name)
        if (c == u'\\' || c.category() == QChar::Other_Control)
            return LoadStr(IDS_SCHEMA_NAME_REFUSED);
    return {};
}

int EegPropertiesModel::FindSaved(const QString& name) const
{
    // The store's key names ignore case: "Sleep" and "sleep" are one key.
    for (size_t i = 0; i < m_saved.size(); ++i)
        if (m_saved[i]->m_strName.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

EegPropertiesModel::SaveCheck EegPropertiesModel::CheckName(const QString& name) const
{
    if (name.isEmpty())
        return SaveCheck::Empty;
    if (!RefuseName(name).isEmpty())
        return SaveCheck::Refused;
    // The working schema's own name is Free even when it is saved already, so saving again under
    // it asks nothing. With "Sleep" as the working name, "sleep" is Free too.
    if (FindSaved(name) < 0 || name.compare(m_working.m_strName, Qt::CaseInsensitive) == 0)
        return SaveCheck::Free;
    return SaveCheck::Overwrite;
}

void EegPropertiesModel::SaveAs(const QString& name)
{
    // The name is taken as given, so CheckName has to come first. It is set before the copy so
    // that the stored schema carries it, in its new spelling too.
    m_working.m_strName = name;
    int i = FindSaved(name);
    if (i < 0) {
        m_saved.push_back(std::make_unique<CChannelSchema>());
        i = int(m_saved.size()) - 1;
    }
    m_saved[size_t(i)]->Copy(m_working);
}
