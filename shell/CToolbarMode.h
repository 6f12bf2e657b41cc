#pragma once
// Which of the main window's two alternating toolbars shows: the "Main"
// toolbar while no record's window is active, the "View" toolbar while
// the active view asks for it, neither while the user has hidden the
// toolbar ("ToolbarVisible").

#include <optional>

class CToolbarMode
{
public:
    enum Mode { kMain = 0, kView = 1 };
    struct Visibility {
        bool main;
        bool view;
        bool operator==(const Visibility&) const = default;
    };

    explicit CToolbarMode(bool toolbarVisible = true) : m_bToolbarVisible(toolbarVisible) {}

    /// A view's request.
    void Request(int mode) { m_nRequestedToolbarMode = mode; }
    /// One idle update: the toolbars to show when the mode changed.
    std::optional<Visibility> Update(bool childActive);
    /// The user hid or showed the toolbar; the mode's toolbars anew.
    Visibility ToggleVisible();

    bool IsToolbarVisible() const { return m_bToolbarVisible; }
    int GetMode() const { return m_nToolbarMode; }
    int GetRequestedMode() const { return m_nRequestedToolbarMode; }
    Visibility Current() const;

private:
    // None yet: the first update applies the mode.
    int m_nToolbarMode = -1;
    int m_nRequestedToolbarMode = kMain;
    bool m_bToolbarVisible;
};
