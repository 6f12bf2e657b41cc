/*
 * Turns a default table into editable entries and answers questions about them. Names are loaded
 * first, from command strings and then from menus, because they serve as the value names under
 * which key texts are read and saved. The texts before the marker are parsed into accelerator
 * records, while the direct lookups search the whole list by text or command. Key texts are the
 * stored form throughout; codes and flags are derived from them on demand.
 */
#include "core/keys/CShortcutTable.h"

#include "core/keys/CHeldKeys.h"
#include "core/settings/CRegistryKey.h"
#include "core/strings/MenuTable.h"
#include "core/strings/StringTable.h"

#include <algorithm>
#include <cstring>

namespace {

const QLatin1String kCtrl("Ctrl + ");
const QLatin1String kShift("Shift + ");
const QLatin1String kAlt("Alt + ");

// Moves the view past the prefix only on a match, so a failed attempt leaves the text ready for
// the next one.
bool SkipPrefix(QStringView& text, QLatin1String prefix)
{
    if (!text.startsWith(prefix))
        return false;
    text = text.mid(prefix.size());
    return true;
}

// A menu item's label: its text without "&", up to the first TAB.
QString MenuLabel(const QString& text)
{
    QString label = text.section(u'\t', 0, 0);
    label.remove(u'&');
    return label;
}

} // namespace

CShortcutTable::CShortcutTable(UINT windowNameId, const ShortcutDef* defaults) : m_nWindowNameId(windowNameId)
{
    // A null table gives no entries. The end row itself is not stored, so GetCount() leaves it
    // out.
    for (const ShortcutDef* row = defaults; row && int(m_entries.size()) < kMaxEntries; ++row) {
        if (std::strcmp(row->key, kShortcutEnd) == 0)
            break;
        m_entries.push_back({row->id, QString::fromUtf8(row->key), QString()});
    }
}

QString CShortcutTable::GetWindowName() const
{
    return LoadStr(m_nWindowNameId);
}

bool CShortcutTable::IsMarker(const Entry& e)
{
    // The zero command is required too, so an entry with a command is no marker whatever its key
    // text says.
    return e.id == 0 && (e.key == QLatin1String(kShortcutVirtuals) || e.key == QLatin1String(kShortcutEnd));
}

int CShortcutTable::GetMarkerIndex() const
{
    for (int i = 0; i < GetCount(); ++i)
        if (IsMarker(m_entries[size_t(i)]))
            return i;
    // Without a marker every entry counts as an accelerator.
    return GetCount();
}

bool CShortcutTable::ParseKeyText(QStringView text, ACCEL& accel)
{
    accel.fVirt = FVIRTKEY;
    accel.key = 0;
    if (text.isEmpty())
        return false;
    // Modifiers are taken in this fixed order, the one KeyText writes. "Ctrl + Shift + F1" gives
    // flags 0x01 | 0x08 | 0x04 = 0x0D and key 0x70; "Shift + Ctrl + F1" fails, because "Ctrl + F1"
    // is no key name.
    if (SkipPrefix(text, kCtrl))
        accel.fVirt |= FCONTROL;
    if (SkipPrefix(text, kShift))
        accel.fVirt |= FSHIFT;
    if (SkipPrefix(text, kAlt))
        accel.fVirt |= FALT;
    // On failure the key stays 0, but flags of modifiers already skipped remain set, so callers
    // must check the result.
    const KeyName* row = FindKeyByName(text);
    if (!row)
        return false;
    accel.key = WORD(row->vk);
    return true;
}

bool CShortcutTable::ParseKeyText(int index, ACCEL& accel) const
{
    const Entry& e = m_entries[size_t(index)];
    accel.cmd = WORD(e.id);
    return ParseKeyText(e.key, accel);
}

void CShortcutTable::BuildAccelTable(CAccelTable& table) const
{
    // Records are gathered here and handed over in one Set, so listeners are told once and see no
    // half-built table.
    std::vector<ACCEL> records;
    const int marker = GetMarkerIndex();
    for (int i = 0; i < marker; ++i) {
        ACCEL accel;
        if (!ParseKeyText(i, accel))
            continue;
        // The same key with different modifiers is no duplicate, since the flags are compared as
        // well.
        const bool taken = std::any_of(records.begin(), records.end(), [&accel](const ACCEL& r) {
            return r.key == accel.key && r.fVirt == accel.fVirt;
        });
        if (!taken)
            records.push_back(accel);
    }
    table.Set(std::move(records));
}

std::optional<QString> CShortcutTable::GetMenuKeyText(UINT command) const
{
    std::optional<QString> text;
    const int marker = GetMarkerIndex();
    // No early exit: a later entry of the same command overwrites an earlier one, whereas
    // GetKeyText stops at the first.
    for (int i = 0; i < marker; ++i)
        if (m_entries[size_t(i)].id == command)
            text = m_entries[size_t(i)].key;
    return text;
}

QString CShortcutTable::GetKeyText(UINT command) const
{
    if (command == 0)
        return {};
    for (const Entry& e : m_entries)
        if (e.id == command)
            return e.key;
    return {};
}

UINT CShortcutTable::FindCommandForKey(UINT vk, KeyModifiers modifiers) const
{
    const QString text = KeyText(vk, modifiers);
    if (text.isEmpty())
        return 0;
    // Texts are compared exactly, so an entry matches only when spelled as KeyText spells it,
    // modifiers in the order Ctrl, Shift, Alt.
    for (const Entry& e : m_entries)
        if (e.id != 0 && e.key == text)
            return e.id;
    return 0;
}

UINT CShortcutTable::FindCommandForKey(UINT vk) const
{
    return FindCommandForKey(vk, CHeldKeys::Instance().Modifiers());
}

bool CShortcutTable::IsShortcutDown(UINT command) const
{
    if (command == 0)
        return false;
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [command](const Entry& e) { return e.id == command; });
    if (it == m_entries.end())
        return false;
    // The key after the modifier words must be held; the modifiers are not
    // asked. "Num 1" is the keypad's key, and "+" may be a key too.
    QStringView text = it->key;
    // Unlike ParseKeyText, this strips the modifier words in any order. "Ctrl + +" leaves "+", as
    // the prefix includes its trailing space.
    while (SkipPrefix(text, kCtrl) || SkipPrefix(text, kShift) || SkipPrefix(text, kAlt)) {
    }
    const KeyName* row = FindKeyByName(text);
    return row && CHeldKeys::Instance().IsDown(row->vk);
}

bool CShortcutTable::OwnsValue(int index) const
{
    const Entry& e = m_entries[size_t(index)];
    if (e.id == 0)
        return false;
    for (int i = 0; i < index; ++i) {
        const Entry& earlier = m_entries[size_t(i)];
        if (earlier.id != 0 && earlier.name.compare(e.name, Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}

void CShortcutTable::LoadNames()
{
    // Assigning every name afresh, even to empty, lets the menu pass below fill just those that
    // have no string of their own.
    for (Entry& e : m_entries)
        e.name = e.id ? LoadStr(e.id).section(u'\n', 0, 0) : QString();
    CollectMenuCommandNames();
}

void CShortcutTable::CollectMenuCommandNames()
{
    std::vector<const MenuItem*> menus;
    for (UINT id : MenuResourceIds(CurrentUILanguage()))
        if (const MenuItem* menu = LoadMenuResource(id))
            menus.push_back(menu);
    CollectMenuCommandNames(menus);
}

void CShortcutTable::CollectMenuCommandNames(const std::vector<const MenuItem*>& menus)
{
    for (const MenuItem* menu : menus)
        if (menu)
            CollectMenuNames(*menu, QString());
}

void CShortcutTable::CollectMenuNames(const MenuItem& popup, const QString& prefix)
{
    for (const MenuItem& item : popup.items) {
        switch (item.kind) {
        case MenuItem::Kind::Popup:
            // The path grows with each level: inside popup "&File", the item "&New" is named
            // "File.New".
            CollectMenuNames(item, prefix + MenuLabel(item.text) + u'.');
            break;
        case MenuItem::Kind::Command: {
            const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                         [&item](const Entry& e) { return e.id == item.id; });
            // A name already present is kept, so command strings win over menu paths and the first
            // path found wins over later ones.
            if (it != m_entries.end() && it->name.isEmpty())
                it->name = prefix + MenuLabel(item.text);
            break;
        }
        case MenuItem::Kind::Separator:
            break;
        }
    }
}

void CShortcutTable::LoadFromRegistry()
{
    LoadNames();
    const CRegistryKey key(GetWindowName());
    for (int i = 0; i < GetCount(); ++i) {
        Entry& e = m_entries[size_t(i)];
        // The current text is passed as the fallback, so an entry without a stored value keeps it.
        if (OwnsValue(i))
            e.key = key.GetString(e.name, e.key);
    }
}

void CShortcutTable::SaveToRegistry() const
{
    CRegistryKey key(GetWindowName());
    for (int i = 0; i < GetCount(); ++i)
        if (OwnsValue(i))
            key.SetString(m_entries[size_t(i)].name, m_entries[size_t(i)].key);
}
