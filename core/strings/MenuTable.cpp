/*
 * Parses the menu tables into trees and answers lookups by menu id. The first lookup reads both
 * languages through ParseMenuTable into one shared set of maps, which stays unchanged from then
 * on; later calls only search it or walk a tree. Parsing keeps a stack of open menus, and an entry
 * joins the innermost one.
 */
#include "core/strings/MenuTable.h"

#include <QFile>


// Stays outside the unnamed namespace because Q_INIT_RESOURCE must not be used inside a namespace.
static void InitMenuResources()
{
    // The tables sit in a static library: without this call the linker
    // would drop them.
    Q_INIT_RESOURCE(menus);
}

namespace {

struct MenuTables {
    std::map<UINT, MenuItem> english;
    std::map<UINT, MenuItem> russian;
};

// A file that cannot be opened is only logged and leaves the map empty, so lookups simply find
// nothing there.
void ReadMenuTable(const QString& path, std::map<UINT, MenuItem>& out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("Menu table %s: %s", qPrintable(path), qPrintable(file.errorString()));
        return;
    }
    for (const QString& e : ParseMenuTable(QString::fromUtf8(file.readAll()), out))
        qWarning("Menu table %s: %s", qPrintable(path), qPrintable(e));
}

const MenuTables& TheMenus()
{
    // Built once, even when several threads arrive together, and never deleted, so pointers handed
    // out by LoadMenuResource stay valid even during static destruction.
    static const MenuTables* tables = [] {
        InitMenuResources();
        auto* t = new MenuTables;
        ReadMenuTable(QStringLiteral(":/menus/en.txt"), t->english);
        ReadMenuTable(QStringLiteral(":/menus/ru.txt"), t->russian);
        return t;
    }();
    return *tables;
}

// Recurses into a submenu at its place among its siblings, so ids come out in display order; a
// command that appears twice is listed twice.
void CollectCommands(const MenuItem& item, std::vector<UINT>& out)
{
    for (const MenuItem& child : item.items) {
        if (child.kind == MenuItem::Kind::Command)
            out.push_back(child.id);
        else if (child.kind == MenuItem::Kind::Popup)
            CollectCommands(child, out);
    }
}

} // namespace

QStringList ParseMenuTable(const QString& text, std::map<UINT, MenuItem>& out)
{
    QStringList errors;
    // The open menu and submenus, innermost last; empty between menus.
    std::vector<MenuItem> open;
    bool broken = false; // the open menu had a fault and is dropped at its END
    const QStringList lines = text.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        // Trimming also removes a carriage return and trailing TABs, so an empty last field never
        // reaches the split.
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u'\t');
        const QString& keyword = fields[0];
        auto fault = [&](const QString& why) {
            errors << QStringLiteral("line %1: %2").arg(n + 1).arg(why);
            broken = true;
        };
        // The text must be the last field: field 2 of an ITEM requires exactly 3 fields. On
        // failure the fault is already recorded and the caller just skips the line.
        auto textOf = [&](qsizetype field, QString& value) {
            if (fields.size() != field + 1 || fields[field].isEmpty()) {
                fault(QStringLiteral("needs a text"));
                return false;
            }
            if (!UnescapeTableText(fields[field], value)) {
                fault(QStringLiteral("bad escape"));
                return false;
            }
            return true;
        };

        if (keyword == QLatin1String("MENU")) {
            UINT id = 0;
            if (!open.empty()) {
                errors << QStringLiteral("line %1: MENU inside a menu").arg(n + 1);
                // Whatever was open is dropped.
                open.clear();
            }
            broken = false;
            MenuItem menu;
            if (fields.size() != 2 || !ParseTableId(fields[1], id))
                fault(QStringLiteral("bad menu id"));
            else if (out.count(id))
                fault(QStringLiteral("menu %1 repeated").arg(id));
            menu.id = id;
            // A menu with a bad or repeated id is opened all the same, so that its entries and END
            // are consumed instead of each being reported as outside a menu.
            open.push_back(std::move(menu));
            continue;
        }
        if (open.empty()) {
            errors << QStringLiteral("line %1: outside a menu").arg(n + 1);
            continue;
        }
        if (keyword == QLatin1String("END")) {
            MenuItem done = std::move(open.back());
            open.pop_back();
            // A finished submenu moves into its parent even after a fault, since the broken flag
            // covers the whole top-level menu and is tested only at the outermost END.
            if (!open.empty())
                open.back().items.push_back(std::move(done));
            else if (!broken)
                out.emplace(done.id, std::move(done));
            continue;
        }
        MenuItem item;
        if (keyword == QLatin1String("POPUP")) {
            // The stack includes the top-level menu, so 8 nested submenus make a size of 9, and a
            // further POPUP is refused.
            if (int(open.size()) > kMaxMenuDepth) {
                fault(QStringLiteral("submenus nest too deep"));
                continue;
            }
            item.kind = MenuItem::Kind::Popup;
            if (textOf(1, item.text))
                open.push_back(std::move(item));
            continue;
        }
        if (keyword == QLatin1String("ITEM")) {
            item.kind = MenuItem::Kind::Command;
            if (fields.size() < 2 || !ParseTableId(fields[1], item.id)) {
                fault(QStringLiteral("bad command id"));
                continue;
            }
            if (!textOf(2, item.text))
                continue;
        } else if (keyword == QLatin1String("SEPARATOR") && fields.size() == 1) {
            item.kind = MenuItem::Kind::Separator;
        } else {
            fault(QStringLiteral("unknown entry \"%1\"").arg(keyword.left(20)));
            continue;
        }
        open.back().items.push_back(std::move(item));
    }
    // The unfinished menu was never added to out; the bottom of the stack is the top-level menu,
    // whose id names it in the message.
    if (!open.empty())
        errors << QStringLiteral("menu %1 has no END").arg(open.front().id);
    return errors;
}

const MenuItem* LoadMenuResource(UINT id)
{
    const MenuTables& tables = TheMenus();
    // A menu missing from the Russian table falls through to the English one.
    if (CurrentUILanguage() == UILanguage::Russian)
        if (auto it = tables.russian.find(id); it != tables.russian.end())
            return &it->second;
    auto it = tables.english.find(id);
    return it != tables.english.end() ? &it->second : nullptr;
}

std::vector<UINT> MenuResourceIds(UILanguage language)
{
    const MenuTables& tables = TheMenus();
    // Lists just the table of the given language, without the English fallback; the map's order
    // makes the ids ascending.
    const auto& table = language == UILanguage::Russian ? tables.russian : tables.english;
    std::vector<UINT> ids;
    for (const auto& [id, menu] : table)
        ids.push_back(id);
    return ids;
}

std::vector<UINT> MenuCommandIds(const MenuItem& menu)
{
    std::vector<UINT> ids;
    CollectCommands(menu, ids);
    return ids;
}
