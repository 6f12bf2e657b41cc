#pragma once
// What an update handler says about one command: enabled, checked, its text.
// Whatever the handler leaves unsaid stays as the menu item or button has it.

#include "platform/WinTypes.h"

#include <QString>

#include <optional>

class CCmdTarget;

class CCmdUI
{
public:
    explicit CCmdUI(UINT id) : m_nID(id) {}

    /// Asks \a target for the command's state. Whether the command is
    /// enabled, when its update handlers leave that unsaid, follows from
    /// whether \a target would carry it out; the window system's own
    /// commands are then left alone.
    void DoUpdate(CCmdTarget& target);

    void Enable(bool enable = true) { m_enabled = enable; }
    // 0 unchecked, 1 checked, 2 indeterminate (shown checked).
    void SetCheck(int check = 1) { m_check = check; }
    void SetText(const QString& text) { m_text = text; }

    const UINT m_nID;

    const std::optional<bool>& Enabled() const { return m_enabled; }
    const std::optional<int>& Check() const { return m_check; }
    const std::optional<QString>& Text() const { return m_text; }

private:
    std::optional<bool> m_enabled;
    std::optional<int> m_check;
    std::optional<QString> m_text;
};
