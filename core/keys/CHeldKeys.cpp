/*
 * Keeps one bit per virtual-key code in a single shared object, which key events update and
 * shortcut lookups query.
 */
#include "core/keys/CHeldKeys.h"

CHeldKeys& CHeldKeys::Instance()
{
    static CHeldKeys keys;
    return keys;
}

void CHeldKeys::Press(UINT vk)
{
    // Codes of 256 and above are ignored; bitset::set would throw for them.
    if (vk < m_down.size())
        m_down.set(vk);
}

void CHeldKeys::Release(UINT vk)
{
    if (vk < m_down.size())
        m_down.reset(vk);
}

void CHeldKeys::SetModifiers(KeyModifiers modifiers)
{
    // Each bit is set or cleared, so a modifier whose release was missed is corrected by the next
    // report.
    m_down.set(VK_CONTROL, modifiers.ctrl);
    m_down.set(VK_SHIFT, modifiers.shift);
    m_down.set(VK_MENU, modifiers.alt);
}

void CHeldKeys::Clear()
{
    m_down.reset();
}

bool CHeldKeys::IsDown(UINT vk) const
{
    return vk < m_down.size() && m_down.test(vk);
}

KeyModifiers CHeldKeys::Modifiers() const
{
    return {IsDown(VK_CONTROL), IsDown(VK_SHIFT), IsDown(VK_MENU)};
}
