// The menu tables: their text form with its faults, and the menus built in
// for both languages.

#include "core/strings/MenuTable.h"

#include <gtest/gtest.h>

namespace {

// Writes the tree without its texts: a separator as "-", a command as its id, anything else as its
// children in parentheses. Menus in two languages therefore compare equal when their order,
// nesting and ids agree.
QString Shape(const MenuItem& item)
{
    switch (item.kind) {
    case MenuItem::Kind::Separator: return QStringLiteral("-");
    case MenuItem::Kind::Command: return QString::number(item.id);
    case MenuItem::Kind::Popup: break;
    }
    QStringList inner;
    for (const MenuItem& child : item.items)
        inner << Shape(child);
    return u'(' + inner.join(u' ') + u')';
}

// The access key a menu text marks, lower case; none for none ("&&" is a
// plain "&").
QChar AccessKey(const QString& text)
{
    // Stopping one short of the end leaves a lone "&" in last place without meaning and keeps
    // text[i + 1] in range. A text of no or one character never enters the loop.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] != u'&')
            return text[i + 1].toLower();
        // Steps over the second half of "&&". In "R&&D &Tools" the pair at 1 and 2 is passed and
        // the "&" at 5 gives "t"; without the step the "&" at 2 would mark "D".
        ++i;
    }
    return {};
}

// "<menu>: <key> marks <text> and <text>" for every two items of one menu,
// at any depth, that share a key.
void CollectSharedKeys(const MenuItem& menu, const QString& name, QStringList& shared)
{
    // Each call has its own map, so a key may be used again in a submenu or in another menu.
    std::map<QChar, QString> taken;
    for (const MenuItem& item : menu.items) {
        // The children are compared among themselves, but the popup's own text still competes with
        // its neighbours below.
        if (item.kind == MenuItem::Kind::Popup)
            CollectSharedKeys(item, item.text, shared);
        const QChar key = AccessKey(item.text);
        if (key.isNull())
            continue;
        // emplace keeps the first owner of a key, so three items with one key give two lines, both
        // naming the first item.
        const auto [it, fresh] = taken.emplace(key, item.text);
        if (!fresh)
            shared << QStringLiteral("%1: %2 marks %3 and %4").arg(name, key, it->second, item.text);
    }
}

class MenuTableTest : public ::testing::Test
{
protected:
    // The language outlives a test, also one that an ASSERT ended early, and the next test expects
    // to start in English.
    void TearDown() override { SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT); }
};

} // namespace

TEST_F(MenuTableTest, TextFormAndItsFaults)
{
    std::map<UINT, MenuItem> menus;
    // Tabs part the fields and leading blanks only indent. "\\t" reaches the parser as a backslash
    // and a "t", which it turns into a tab within the text.
    const QString good = QStringLiteral("# a comment\n"
                                        "MENU\t7\n"
                                        "  POPUP\t&File\n"
                                        "    ITEM\t100\tOpen\\tCtrl\n"
                                        "    SEPARATOR\n"
                                        "    POPUP\tMore\n"
                                        "      ITEM\t101\tDeep\n"
                                        "    END\n"
                                        "  END\n"
                                        "END\n");
    EXPECT_EQ(ParseMenuTable(good, menus), QStringList());
    // The lines below index into the menu's items; for an absent menu, operator[] would make an
    // empty one with nothing to index.
    ASSERT_EQ(menus.count(7), 1u);
    // From the outside in, the parentheses are menu 7, "&File" and "More".
    EXPECT_EQ(Shape(menus[7]), QStringLiteral("((100 - (101)))"));
    EXPECT_EQ(menus[7].items[0].text, QStringLiteral("&File"));
    EXPECT_EQ(menus[7].items[0].items[0].text, QStringLiteral("Open\tCtrl"));
    // The ids come in menu order with those of submenus included, and the separator adds none.
    EXPECT_EQ(MenuCommandIds(menus[7]), (std::vector<UINT>{100, 101}));

    const struct {
        const char* what;
        const char* text;
    } faults[] = {
        {"repeated menu", "MENU\t7\nEND\n"},
        {"no END", "MENU\t8\nPOPUP\tA\nEND\n"},
        {"END outside", "END\n"},
        {"bad id", "MENU\t9\nPOPUP\tA\nITEM\tx\tB\nEND\nEND\n"},
        {"id 0", "MENU\t9\nPOPUP\tA\nITEM\t0\tB\nEND\nEND\n"},
        {"no text", "MENU\t9\nPOPUP\tA\nITEM\t5\nEND\nEND\n"},
        {"bad escape", "MENU\t9\nPOPUP\tA\nITEM\t5\tB\\q\nEND\nEND\n"},
        {"unknown entry", "MENU\t9\nLINE\nEND\n"},
        {"menu id too large", "MENU\t70000\nEND\n"},
    };
    for (const auto& f : faults) {
        // Every fault is parsed over a copy that already holds the good menu 7, so a faulty text
        // must neither add its own menu nor change the one that was there.
        std::map<UINT, MenuItem> copy = menus;
        EXPECT_FALSE(ParseMenuTable(QString::fromUtf8(f.text), copy).isEmpty()) << f.what;
        EXPECT_EQ(copy.count(9), 0u) << f.what;
        EXPECT_EQ(copy.count(8), 0u) << f.what;
        EXPECT_EQ(Shape(copy[7]), QStringLiteral("((100 - (101)))")) << f.what;
    }

    QString deep = QStringLiteral("MENU\t10\n");
    for (int i = 0; i < kMaxMenuDepth + 2; ++i)
        deep += QStringLiteral("POPUP\tX\n");
    // One END for each popup and one for the menu: the text is balanced, which leaves the depth as
    // its only fault.
    for (int i = 0; i < kMaxMenuDepth + 3; ++i)
        deep += QStringLiteral("END\n");
    EXPECT_FALSE(ParseMenuTable(deep, menus).isEmpty());
    EXPECT_EQ(menus.count(10), 0u);
}

TEST_F(MenuTableTest, BuiltInMenusHaveTheSameCommandsInBothLanguages)
{
    const std::vector<UINT> ids = MenuResourceIds(UILanguage::English);
    EXPECT_EQ(ids, (std::vector<UINT>{128, 129, 169}));
    EXPECT_EQ(MenuResourceIds(UILanguage::Russian), ids);
    for (UINT id : ids) {
        // The lookup goes by the current language, which is English at the start of each round.
        // The pointer is still used after the language has changed.
        const MenuItem* english = LoadMenuResource(id);
        ASSERT_NE(english, nullptr);
        SetUILanguage(LANG_RUSSIAN, SUBLANG_DEFAULT);
        const MenuItem* russian = LoadMenuResource(id);
        // Set back before the ASSERT, so that the next round loads its first menu in English
        // again.
        SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT);
        ASSERT_NE(russian, nullptr);
        // Different objects and, below, different first texts show that Russian has a menu of its
        // own and was not given the English one.
        EXPECT_NE(english, russian);
        EXPECT_EQ(Shape(*english), Shape(*russian)) << id;
        EXPECT_NE(english->items[0].text, russian->items[0].text) << id;
    }
    EXPECT_EQ(LoadMenuResource(4242), nullptr);
}

// Alt and a letter opens one menu of the bar, and a letter one item of an
// open menu, in either language.
TEST_F(MenuTableTest, NoTwoItemsOfAMenuShareAnAccessKey)
{
    EXPECT_EQ(AccessKey(QStringLiteral("Save &As...")), u'a');
    EXPECT_EQ(AccessKey(QStringLiteral("R&&D &Tools")), u't');
    EXPECT_TRUE(AccessKey(QStringLiteral("R&&D")).isNull());
    for (WORD language : {LANG_ENGLISH, LANG_RUSSIAN}) {
        SetUILanguage(language, SUBLANG_DEFAULT);
        for (UINT id : MenuResourceIds(CurrentUILanguage())) {
            QStringList shared;
            CollectSharedKeys(*LoadMenuResource(id), QStringLiteral("menu %1").arg(id), shared);
            // EXPECT lets the loops go on, so one run names the shared keys of all menus in both
            // languages.
            EXPECT_TRUE(shared.isEmpty()) << shared.join(u'\n').toStdString();
        }
    }
}
