#pragma once
// A window's keyboard shortcuts: an ordered list of entries {command, key
// text, name} made from a compiled-in default table. The entries before the
// "virtuals" marker become the window's accelerators and show in its menus;
// the window looks up the entries after it itself (FindCommandForKey,
// IsShortcutDown). The main window's and the EEG view's tables are the
// user's to change: they are kept in the settings under the window's name,
// one string value per entry, named by the entry's name.
//
// User-interface thread only.

#include "core/keys/CAccelTable.h"
#include "core/keys/KeyNameTable.h"
#include "core/keys/ShortcutDef.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

struct MenuItem;

class CShortcutTable
{
public:
    static constexpr int kMaxEntries = 256;

    // Copies the rows of \a defaults up to the "end" row, at most 256.
    // \a windowNameId: the string that names the table's settings key.
    CShortcutTable(UINT windowNameId, const ShortcutDef* defaults);

    int GetCount() const { return int(m_entries.size()); }
    UINT GetCommand(int index) const { return m_entries[size_t(index)].id; }
    const QString& GetText(int index) const { return m_entries[size_t(index)].key; }
    void SetText(int index, const QString& text) { m_entries[size_t(index)].key = text; }
    // Empty until LoadFromRegistry names the entries.
    const QString& GetName(int index) const { return m_entries[size_t(index)].name; }
    UINT GetWindowNameId() const { return m_nWindowNameId; }
    QString GetWindowName() const;
    // The "virtuals" marker's index; GetCount() when there is none.
    int GetMarkerIndex() const;

    // The accelerator record of a key text (FVIRTKEY, the modifiers' flags
    // and the key's code; the command is left as it is): false for an empty
    // text, a text out of the grammar, or an unknown key name.
    static bool ParseKeyText(QStringView text, ACCEL& accel);
    // The same for entry \a index, with the entry's command.
    bool ParseKeyText(int index, ACCEL& accel) const;
    // The accelerators of the entries before the marker whose texts parse.
    // Of two entries with one key the first takes it, as the accelerator
    // table of the window system would.
    void BuildAccelTable(CAccelTable& table) const;
    // The key text a menu item of \a command shows after its TAB: the last
    // entry before the marker bound to it. None when no such entry exists.
    std::optional<QString> GetMenuKeyText(UINT command) const;
    // The key text of the first entry bound to \a command; empty when none.
    QString GetKeyText(UINT command) const;
    // The command of the first entry whose text is \a vk with the
    // modifiers, over all entries; 0 when none. Without modifiers given,
    // those held now.
    UINT FindCommandForKey(UINT vk, KeyModifiers modifiers) const;
    UINT FindCommandForKey(UINT vk) const;
    // True while the key of the first entry bound to \a command is held,
    // whatever modifiers are held with it.
    bool IsShortcutDown(UINT command) const;

    // Names the entries (LoadNames), then reads their key texts from the
    // settings; a missing value, or one that is no string, keeps the text.
    void LoadFromRegistry();
    // Writes the key text of every entry with a command.
    void SaveToRegistry() const;
    // Each entry's name: its command's string up to the first line break,
    // else, for a command of a menu, the menu path ("File.New").
    void LoadNames();
    // Names entries still unnamed by the menu paths of their commands in
    // \a menus, depth first: the first entry of a command takes the first
    // path found.
    void CollectMenuCommandNames(const std::vector<const MenuItem*>& menus);
    // The same over every menu of the program, in resource order.
    void CollectMenuCommandNames();

private:
    struct Entry {
        UINT id;
        QString key;
        QString name;
    };
    static bool IsMarker(const Entry& e);
    // Whether entry \a index is kept in the settings: it has a command,
    // and no earlier kept entry has its name (any case). Entries sharing a
    // name would overwrite each other's value.
    bool OwnsValue(int index) const;
    void CollectMenuNames(const MenuItem& popup, const QString& prefix);

    std::vector<Entry> m_entries;
    UINT m_nWindowNameId;
};
