#pragma once
// The toolbar of the tool windows: one button per command, updated through
// its window's commands when the program is idle, with tips from the
// string table. A text button shows the command's name in place of a
// picture.

#include "platform/WinTypes.h"

#include <QIcon>
#include <QToolBar>

#include <functional>
#include <memory>
#include <span>

class CCmdTarget;
class CCommandUpdater;
class CIdleHook;

class CMyToolBar : public QToolBar
{
    Q_OBJECT
public:
    /// The framework's id of a window's toolbar.
    static constexpr int kToolbarId = 0xE800;
    static constexpr int kMaxTipLength = 80;

    explicit CMyToolBar(QWidget* parent = nullptr);
    ~CMyToolBar() override;

    /// One button per id (0: a separator) whose commands go to \a target;
    /// \a icon gives each its picture.
    void SetButtons(std::span<const UINT> ids, CCmdTarget& target,
                    const std::function<QIcon(UINT)>& icon = {});
    /// The tip of command \a id: its string up to the first line break, at
    /// most 80 characters; empty for id 0.
    static QString TipText(UINT id);
    /// Makes the button of \a id show the command's name and no picture;
    /// its index, -1 when the bar has no such button.
    int SetTextButton(UINT id);
    /// The button of command \a id; null for none.
    QAction* FindAction(UINT id) const;
    /// Updates the buttons now (the idle pass does while the bar shows).
    void UpdateButtons();

private:
    std::unique_ptr<CIdleHook> m_pIdle;
    std::unique_ptr<CCommandUpdater> m_pUpdater;
};
