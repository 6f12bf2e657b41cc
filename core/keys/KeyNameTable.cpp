/*
 * Maps virtual-key codes to key names and back by linear search over one constant table, and
 * composes the key texts that shortcuts are stored and compared as. Names and codes are both
 * unique in the table, so a name found from a code leads back to the same code.
 */
#include "core/keys/KeyNameTable.h"

namespace {

// The names are part of stored key texts: renaming a row makes texts that use the old name fail to
// parse.
constexpr KeyName kKeyNames[] = {
    {"Backspace", 0x08}, {"Tab", 0x09},     {"Clear", 0x0C},    {"Enter", 0x0D},    {"Escape", 0x1B},
    {"Space", 0x20},     {"PageUp", 0x21},  {"PageDown", 0x22}, {"End", 0x23},      {"Home", 0x24},
    {"Left", 0x25},      {"Up", 0x26},      {"Right", 0x27},    {"Down", 0x28},     {"Select", 0x29},
    {"Print", 0x2A},     {"Execute", 0x2B}, {"Snapshot", 0x2C}, {"Insert", 0x2D},   {"Delete", 0x2E},
    {"Help", 0x2F},
    {"0", 0x30}, {"1", 0x31}, {"2", 0x32}, {"3", 0x33}, {"4", 0x34},
    {"5", 0x35}, {"6", 0x36}, {"7", 0x37}, {"8", 0x38}, {"9", 0x39},
    {"A", 0x41}, {"B", 0x42}, {"C", 0x43}, {"D", 0x44}, {"E", 0x45}, {"F", 0x46}, {"G", 0x47},
    {"H", 0x48}, {"I", 0x49}, {"J", 0x4A}, {"K", 0x4B}, {"L", 0x4C}, {"M", 0x4D}, {"N", 0x4E},
    {"O", 0x4F}, {"P", 0x50}, {"Q", 0x51}, {"R", 0x52}, {"S", 0x53}, {"T", 0x54}, {"U", 0x55},
    {"V", 0x56}, {"W", 0x57}, {"X", 0x58}, {"Y", 0x59}, {"Z", 0x5A},
    {"Num 0", 0x60}, {"Num 1", 0x61}, {"Num 2", 0x62}, {"Num 3", 0x63}, {"Num 4", 0x64},
    {"Num 5", 0x65}, {"Num 6", 0x66}, {"Num 7", 0x67}, {"Num 8", 0x68}, {"Num 9", 0x69},
    // The keypad's operators; 0x6C has no row.
    {"*", 0x6A}, {"+", 0x6B}, {"-", 0x6D}, {".", 0x6E}, {"/", 0x6F},
    {"F1", 0x70},  {"F2", 0x71},  {"F3", 0x72},  {"F4", 0x73},  {"F5", 0x74},  {"F6", 0x75},
    {"F7", 0x76},  {"F8", 0x77},  {"F9", 0x78},  {"F10", 0x79}, {"F11", 0x7A}, {"F12", 0x7B},
    {"F13", 0x7C}, {"F14", 0x7D}, {"F15", 0x7E}, {"F16", 0x7F}, {"F17", 0x80}, {"F18", 0x81},
    {"F19", 0x82}, {"F20", 0x83}, {"F21", 0x84}, {"F22", 0x85}, {"F23", 0x86}, {"F24", 0x87},
    // The comma and full-stop keys.
    {"<", 0xBC}, {">", 0xBE},
};
// Stops the build when a row is added or dropped without adjusting the count.
static_assert(std::size(kKeyNames) == 98);

} // namespace

std::span<const KeyName> KeyNameTable()
{
    return kKeyNames;
}

const KeyName* FindKeyByName(QStringView name)
{
    // The comparison is exact and case-sensitive: "F1" is found, "f1" is not. The returned pointer
    // refers to static data and stays valid.
    for (const KeyName& row : kKeyNames)
        if (name == QLatin1String(row.name))
            return &row;
    return nullptr;
}

const KeyName* FindKeyByCode(UINT vk)
{
    for (const KeyName& row : kKeyNames)
        if (row.vk == vk)
            return &row;
    return nullptr;
}

QString KeyText(UINT vk, KeyModifiers modifiers)
{
    const KeyName* row = FindKeyByCode(vk);
    // A key without a row gives an empty text even with modifiers held, which FindCommandForKey
    // takes as no match.
    if (!row)
        return {};
    QString text;
    // The wording, spacing and order must agree with the prefixes ParseKeyText skips; 0x70 with
    // Ctrl and Alt gives "Ctrl + Alt + F1".
    if (modifiers.ctrl)
        text += QLatin1String("Ctrl + ");
    if (modifiers.shift)
        text += QLatin1String("Shift + ");
    if (modifiers.alt)
        text += QLatin1String("Alt + ");
    return text + QLatin1String(row->name);
}
