/*
 * Translates between Qt key events and virtual-key codes, in both directions. VirtualKeyOf tries a
 * chain of sources and the first match wins, so the order of its tests is part of its result.
 * KeyTextFromMessage joins that code with the modifiers to get a key's text, while ShortcutsOf
 * goes the other way, from an accelerator to Qt key sequences. The fixed and keypad tables serve
 * both directions, so a row added for one also changes the other.
 */
#include "core/ui/KeyEvents.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace {

// Keys that name themselves whatever the layout.
struct FixedKey {
    int qt;
    UINT vk;
};
// Two Qt keys may share a code: Tab and Backtab are both 0x09, Return and Enter both 0x0D. That is
// harmless when searching by Qt key, but ShortcutsOf searches by code and has to choose between
// such rows.
constexpr FixedKey kFixedKeys[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},      {Qt::Key_Backtab, 0x09},  {Qt::Key_Clear, 0x0C},
    {Qt::Key_Return, 0x0D},    {Qt::Key_Enter, 0x0D},    {Qt::Key_Escape, 0x1B},   {Qt::Key_Space, 0x20},
    {Qt::Key_PageUp, 0x21},    {Qt::Key_PageDown, 0x22}, {Qt::Key_End, 0x23},      {Qt::Key_Home, 0x24},
    {Qt::Key_Left, 0x25},      {Qt::Key_Up, 0x26},       {Qt::Key_Right, 0x27},    {Qt::Key_Down, 0x28},
    {Qt::Key_Select, 0x29},    {Qt::Key_Printer, 0x2A},  {Qt::Key_Execute, 0x2B},  {Qt::Key_Print, 0x2C},
    {Qt::Key_Insert, 0x2D},    {Qt::Key_Delete, 0x2E},   {Qt::Key_Help, 0x2F},     {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},
};

// The keypad's operators.
constexpr FixedKey kKeypadKeys[] = {
    {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B},  {Qt::Key_Minus, 0x6D},
    {Qt::Key_Period, 0x6E},   {Qt::Key_Comma, 0x6E}, {Qt::Key_Slash, 0x6F},
};

// Without a scan code: the keys that a US or a Russian layout types with
// Shift, or instead of a Latin letter, by the key that types them.
constexpr FixedKey kTypedKeys[] = {
    {Qt::Key_Exclam, '1'},     {Qt::Key_At, '2'},        {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},    {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'}, {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},  {Qt::Key_ParenRight, '0'}, {Qt::Key_Comma, VK_OEM_COMMA},
    {Qt::Key_Less, VK_OEM_COMMA}, {Qt::Key_Period, VK_OEM_PERIOD}, {Qt::Key_Greater, VK_OEM_PERIOD},
    // The Russian layout's letters.
    {0x0419, 'Q'}, {0x0426, 'W'}, {0x0423, 'E'}, {0x041A, 'R'}, {0x0415, 'T'}, {0x041D, 'Y'},
    {0x0413, 'U'}, {0x0428, 'I'}, {0x0429, 'O'}, {0x0417, 'P'}, {0x0424, 'A'}, {0x042B, 'S'},
    {0x0412, 'D'}, {0x0410, 'F'}, {0x041F, 'G'}, {0x0420, 'H'}, {0x041E, 'J'}, {0x041B, 'K'},
    {0x0414, 'L'}, {0x042F, 'Z'}, {0x0427, 'X'}, {0x0421, 'C'}, {0x041C, 'V'}, {0x0418, 'B'},
    {0x0422, 'N'}, {0x042C, 'M'}, {0x0411, VK_OEM_COMMA}, {0x042E, VK_OEM_PERIOD},
};

// A linear search that returns the first row for the key. 0 means "not found", so no row may use 0
// as its code.
template <size_t N>
UINT Lookup(const FixedKey (&table)[N], int key)
{
    for (const FixedKey& k : table)
        if (k.qt == key)
            return k.vk;
    return 0;
}

// A US keyboard, made once from the system's keyboard descriptions.
class UsKeymap
{
public:
    // Each object is made from the one before it. If a step fails, m_state stays null and BaseSym
    // answers XKB_KEY_NoSymbol for every keycode.
    UsKeymap()
    {
        m_context.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
        if (!m_context)
            return;
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        m_keymap.reset(xkb_keymap_new_from_names(m_context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (m_keymap)
            m_state.reset(xkb_state_new(m_keymap.get()));
    }
    // The unshifted keysym at a keycode; XKB_KEY_NoSymbol when unknown.
    xkb_keysym_t BaseSym(quint32 keycode) const
    {
        // The state is never told of pressed keys or modifiers, so it keeps giving the unshifted
        // symbol, even while the user holds Shift.
        return m_state ? xkb_state_key_get_one_sym(m_state.get(), keycode) : xkb_keysym_t(XKB_KEY_NoSymbol);
    }

private:
    struct Free {
        void operator()(xkb_context* p) const { xkb_context_unref(p); }
        void operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
        void operator()(xkb_state* p) const { xkb_state_unref(p); }
    };
    // Members are destroyed in reverse order, so the state goes before its keymap and the keymap
    // before its context. Keep this order of declaration.
    std::unique_ptr<xkb_context, Free> m_context;
    std::unique_ptr<xkb_keymap, Free> m_keymap;
    std::unique_ptr<xkb_state, Free> m_state;
};

// The platforms whose scan codes are X keycodes.
bool ScanCodesAreKeycodes()
{
    // Wayland is matched by prefix because its plugins come in variants such as "wayland-egl".
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"))
        || platform == QLatin1String("offscreen");
}

} // namespace

UINT LatinKeyOfScanCode(quint32 scanCode)
{
    // Tested before the static below, so events without a scan code never cause the keymap to be
    // built.
    if (scanCode == 0)
        return 0;
    // Built on the first call that gets this far and then kept for the life of the program.
    static const UsKeymap keymap;
    const xkb_keysym_t sym = keymap.BaseSym(scanCode);
    // Keycode 26 (evdev 18 + 8) has the base symbol "e", four after XKB_KEY_a, which gives 'A' + 4
    // = 'E'.
    if (sym >= XKB_KEY_a && sym <= XKB_KEY_z)
        return 'A' + (sym - XKB_KEY_a);
    if (sym >= XKB_KEY_0 && sym <= XKB_KEY_9)
        return '0' + (sym - XKB_KEY_0);
    if (sym == XKB_KEY_comma)
        return VK_OEM_COMMA;
    if (sym == XKB_KEY_period)
        return VK_OEM_PERIOD;
    return 0;
}

UINT VirtualKeyOf(const QKeyEvent& event)
{
    const int key = event.key();
    // The keypad comes first because its keys share Qt codes with the main block: a keypad 7 would
    // otherwise end as '7' instead of VK_NUMPAD0 + 7, and the keypad's asterisk as '8'. Keypad
    // keys not matched here, such as Enter, go on to the tests below.
    if (event.modifiers() & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return VK_NUMPAD0 + UINT(key - Qt::Key_0);
        if (const UINT vk = Lookup(kKeypadKeys, key))
            return vk;
        // With Num Lock off the keypad's keys are the plain navigation keys.
    }
    // Both ranges run without gaps, so the offset carries over: Qt::Key_F5 gives VK_F1 + 4.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + UINT(key - Qt::Key_F1);
    if (const UINT vk = Lookup(kFixedKeys, key))
        return vk;
    // The scan code goes before the Qt key, which depends on layout and Shift. Shift+1 arrives as
    // Qt::Key_Exclam, but its keycode 10 still gives '1'. If the platform or the event offers no
    // usable scan code, the Qt key decides below.
    if (ScanCodesAreKeycodes())
        if (const UINT vk = LatinKeyOfScanCode(event.nativeScanCode()))
            return vk;
    // Qt's codes for A to Z and 0 to 9 are their ASCII values, as the virtual-key codes are, so no
    // table is needed.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return UINT(key);
    return Lookup(kTypedKeys, key);
}

KeyModifiers ModifiersOf(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers m = event.modifiers();
    return {(m & Qt::ControlModifier) != 0, (m & Qt::ShiftModifier) != 0, (m & Qt::AltModifier) != 0};
}

void PostKeyCopy(QObject* target, const QKeyEvent& event)
{
    if (!target)
        return;
    // The event queue takes ownership of the posted event and deletes it after delivery. It must
    // therefore be a new heap object, not the caller's event, which may be gone by then.
    QCoreApplication::postEvent(target, new QKeyEvent(event.type(), event.key(), event.modifiers(),
                                                      event.nativeScanCode(), event.nativeVirtualKey(),
                                                      event.nativeModifiers(), event.text(), event.isAutoRepeat(),
                                                      event.count()));
}

QString KeyTextFromMessage(const QEvent* event)
{
    if (!event)
        return {};
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        const auto* key = static_cast<const QKeyEvent*>(event);
        return KeyText(VirtualKeyOf(*key), ModifiersOf(*key));
    }
    default:
        return {};
    }
}

QList<QKeySequence> ShortcutsOf(const ACCEL& accel)
{
    Qt::KeyboardModifiers modifiers;
    if (accel.fVirt & FCONTROL)
        modifiers |= Qt::ControlModifier;
    if (accel.fVirt & FSHIFT)
        modifiers |= Qt::ShiftModifier;
    if (accel.fVirt & FALT)
        modifiers |= Qt::AltModifier;
    const UINT vk = accel.key;
    int key = 0;
    // These codes are equal in both systems, as in VirtualKeyOf.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) {
        key = int(vk);
    } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) {
        // The inverse of the keypad case in VirtualKeyOf: VK_NUMPAD0 + 5 becomes Qt::Key_5, and
        // the keypad modifier tells it from the main 5.
        key = Qt::Key_0 + int(vk - VK_NUMPAD0);
        modifiers |= Qt::KeypadModifier;
    } else if (vk >= VK_F1 && vk < VK_F1 + 24) {
        key = Qt::Key_F1 + int(vk - VK_F1);
    } else if (vk == VK_OEM_COMMA) {
        key = Qt::Key_Comma;
    } else if (vk == VK_OEM_PERIOD) {
        key = Qt::Key_Period;
    } else if (vk == VK_RETURN) {
        // One code stands for two Qt keys here, so this is the only branch that returns two
        // sequences.
        return {QKeySequence(QKeyCombination(modifiers, Qt::Key_Return)),
                QKeySequence(QKeyCombination(modifiers | Qt::KeypadModifier, Qt::Key_Enter))};
    } else {
        // 0x6E is in the table for both full stop and comma. Skipping the comma makes the full
        // stop its one answer.
        for (const FixedKey& k : kKeypadKeys)
            if (k.vk == vk && k.qt != Qt::Key_Comma) {
                key = k.qt;
                modifiers |= Qt::KeypadModifier;
            }
        // The test of key keeps a keypad match, or the first fixed row found, from being
        // overwritten. Backtab is left out so that 0x09 gives Tab, and Shift, Control and Alt
        // alone make no shortcut.
        for (const FixedKey& k : kFixedKeys)
            if (!key && k.vk == vk && k.qt != Qt::Key_Backtab && vk != VK_SHIFT && vk != VK_CONTROL && vk != VK_MENU)
                key = k.qt;
    }
    if (!key)
        return {};
    return {QKeySequence(QKeyCombination(modifiers, Qt::Key(key)))};
}
