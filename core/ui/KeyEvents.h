#pragma once
// Which key a Qt key event names, as a virtual-key code of the key texts'
// table, whatever keyboard layout is active and whether Shift is held: the
// physical key with its modifiers. Under a Russian layout the key that types
// "У" is "E", Shift+1 is "Shift + 1", the keypad's digits are "Num n" and
// the comma and full-stop keys are "<" and ">".
//
// Letters, digits and the comma and full-stop keys come from the event's
// native scan code read through a US keymap (xkbcommon); an event without
// one (made by a program) falls back on its Qt key.

#include "core/keys/CAccelTable.h"
#include "core/keys/KeyNameTable.h"

#include <QKeySequence>
#include <QList>

class QEvent;
class QKeyEvent;
class QObject;

// The virtual-key code of the event's key; 0 when it has none.
UINT VirtualKeyOf(const QKeyEvent& event);
KeyModifiers ModifiersOf(const QKeyEvent& event);
// The Latin key at an X keycode (evdev code + 8) of a US keyboard, as a
// virtual-key code: letters, digits, comma, full stop; 0 for other keys.
UINT LatinKeyOfScanCode(quint32 scanCode);

// Posts a copy of \a event to \a target (none: nothing): a window hands
// the keys it does not use on to its view.
void PostKeyCopy(QObject* target, const QKeyEvent& event);

// The key text of a key event (press, release or shortcut override); empty
// for any other event and for a key without a name.
QString KeyTextFromMessage(const QEvent* event);

// The Qt shortcuts of an accelerator: one, or two for Enter (the main and
// the keypad's); none for a code Qt has no key for.
QList<QKeySequence> ShortcutsOf(const ACCEL& accel);
