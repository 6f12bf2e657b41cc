#pragma once
// Which keys are held now, by virtual-key code, as the key events told: what
// the program asks instead of the keyboard's live state. The application's
// key filter feeds it and empties it when the program loses the focus, so a
// key released in another program's window never stays held here.
// User-interface thread only.

#include "core/keys/KeyNameTable.h"

#include <bitset>

class CHeldKeys
{
public:
    // The program's one key state.
    static CHeldKeys& Instance();

    void Press(UINT vk);
    void Release(UINT vk);
    // Ctrl, Shift and Alt as a key event reports them.
    void SetModifiers(KeyModifiers modifiers);
    void Clear();

    bool IsDown(UINT vk) const;
    KeyModifiers Modifiers() const;

private:
    std::bitset<256> m_down;
};
