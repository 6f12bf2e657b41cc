#pragma once
// Every key of the program passes here before the window with the focus
// sees it, as a message loop's pre-translation would:
//  - the held-key state (CHeldKeys) follows the keys and is emptied when
//    the program loses the focus;
//  - a widget that wants the key for itself (an edit box takes the
//    characters typed into it) keeps it;
//  - else the hooks (the main window's event-template keys) come first,
//    then the accelerators of the windows around the focus, the innermost
//    first; a key one of them takes goes no further. A key on a window's
//    bars counts as the key of its active record window (AddRedirect).
// Keys are told apart by the physical key (KeyEvents.h), so Qt's own
// matching of the accelerators' shortcuts never runs.
//
// User-interface thread only; installed on the application on first use.

#include "core/keys/KeyNameTable.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class CAccelActions;
class QKeyEvent;
class QWidget;

// A key as the key texts name it.
struct KeyStroke {
    UINT vk = 0;
    KeyModifiers modifiers;
    QString text; // empty for a key without a name
};

class CKeyPreTranslator : public QObject
{
    Q_OBJECT
public:
    // What a hook does with a key: empty when the key is not its.
    using Hook = std::function<std::function<void()>(const KeyStroke& key, QWidget* focus)>;

    static CKeyPreTranslator& Instance();

    // Hooks are asked in the order added; one goes with its owner.
    void AddHook(QObject* owner, Hook hook);
    // Where a window's keys go when the focus is on none of its working
    // windows (the main window's menu bar or tool bars: its active record
    // window); null: where the focus is. One goes with its owner.
    using Redirect = std::function<QWidget*(QWidget* focus)>;
    void AddRedirect(QObject* owner, Redirect redirect);
    void Add(CAccelActions* accelerators);
    void Remove(CAccelActions* accelerators);

    // Whether \a focus lies in \a window, or in a tool window that \a
    // window owns (a floating list passes its keys on to its owner).
    static bool IsWithin(const QWidget* focus, const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CKeyPreTranslator();
    void Track(const QKeyEvent& event);
    bool OnShortcutOverride(QKeyEvent& event, QWidget* focus);
    bool WidgetTakesKey(QWidget* focus, const QKeyEvent& event);
    std::function<void()> Decide(const KeyStroke& key, QWidget* focus);
    // The hooks', else the accelerators' action for the key at \a focus.
    std::function<void()> Match(const KeyStroke& key, QWidget* focus);

    struct HookEntry {
        QPointer<QObject> owner;
        Hook hook;
    };
    struct Pending {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::function<void()> run;
    };
    std::vector<HookEntry> m_hooks;
    struct RedirectEntry {
        QPointer<QObject> owner;
        Redirect redirect;
    };
    std::vector<RedirectEntry> m_redirects;
    std::vector<QPointer<CAccelActions>> m_accelerators;
    std::optional<Pending> m_pending; // taken by the key press that follows
    bool m_probing = false;
};
