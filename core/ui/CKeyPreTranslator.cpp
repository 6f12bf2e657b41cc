/*
 * Decides who gets a key: the focus widget, a hook or an accelerator. Qt sends a ShortcutOverride
 * ahead of the key press; OnShortcutOverride offers it to the widget, then has Decide and Match
 * look for something to run, which waits in m_pending. The KeyPress that follows runs it and goes
 * no further. Accepting the override keeps Qt's own shortcut handling off the key.
 */
#include "core/ui/CKeyPreTranslator.h"

#include "core/keys/CHeldKeys.h"
#include "core/ui/CAccelActions.h"
#include "core/ui/KeyEvents.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

// Where keys go now: an open popup menu, the focus widget, else the active
// window.
QWidget* KeyReceiver()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeWindow();
}

// How far the accelerators are from the focus: a widget's own before its
// window's, the focus window's before an owner's.
int Distance(const CAccelActions& accelerators, const QWidget* focus)
{
    const QWidget* target = accelerators.GetWindow();
    // Counts parents from the focus up to the accelerators' widget. Window-wide sets start at 1000
    // so that they come after these: for an edit box directly inside a view, the view's set is at
    // 1, its main window's at 1000, and a set of the window owning that one at 1001.
    if (accelerators.GetContext() != Qt::WindowShortcut) {
        int steps = 0;
        for (const QWidget* w = focus; w && w != target; w = w->parentWidget())
            ++steps;
        return steps;
    }
    int steps = 1000;
    for (const QWidget* w = focus->window(); w && w != target->window(); w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        ++steps;
    return steps;
}

} // namespace

CKeyPreTranslator::CKeyPreTranslator()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

CKeyPreTranslator& CKeyPreTranslator::Instance()
{
    // Made with the application object in place and gone before it; a
    // later application (a test's) gets it installed again.
    static QPointer<CKeyPreTranslator> instance;
    if (!instance) {
        instance = new CKeyPreTranslator;
        instance->setParent(QCoreApplication::instance());
    }
    return *instance;
}

void CKeyPreTranslator::AddHook(QObject* owner, Hook hook)
{
    m_hooks.push_back({owner, std::move(hook)});
}

void CKeyPreTranslator::AddRedirect(QObject* owner, Redirect redirect)
{
    m_redirects.push_back({owner, std::move(redirect)});
}

void CKeyPreTranslator::Add(CAccelActions* accelerators)
{
    m_accelerators.emplace_back(accelerators);
}

void CKeyPreTranslator::Remove(CAccelActions* accelerators)
{
    // An object calling this from its destructor is still seen by its QPointer, so it is found by
    // comparison; entries already null are swept out along the way.
    std::erase_if(m_accelerators, [accelerators](const QPointer<CAccelActions>& a) { return !a || a == accelerators; });
}

bool CKeyPreTranslator::IsWithin(const QWidget* focus, const QWidget* window)
{
    if (!focus || !window)
        return false;
    // Climbs from window to owner, but only through tool windows. With the focus in a dialog the
    // walk ends at the dialog, so its owner's window-wide keys do not apply there.
    for (const QWidget* w = focus->window(); w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (w == window)
            return true;
        if (w->windowType() != Qt::Tool)
            return false;
    }
    return false;
}

bool CKeyPreTranslator::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ApplicationStateChange:
        // Releases made while another program is active do not arrive here, so keys held at that
        // moment would otherwise stay marked as down.
        if (QGuiApplication::applicationState() != Qt::ApplicationActive)
            CHeldKeys::Instance().Clear();
        break;
    case QEvent::ApplicationDeactivate:
        CHeldKeys::Instance().Clear();
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // One key can pass this filter several times, for the native window object and for the
        // parents of a widget that ignored it. Only the delivery to the receiver counts, so a key
        // is tracked and run once.
        if (m_probing || watched != KeyReceiver())
            break;
        auto* key = static_cast<QKeyEvent*>(event);
        Track(*key);
        if (event->type() != QEvent::KeyPress)
            break;
        // m_pending is emptied before the action runs: an action that opens a dialog handles
        // further keys inside run(), and they must not find it again. A press of another key drops
        // the stored action.
        std::optional<Pending> pending = std::exchange(m_pending, std::nullopt);
        if (pending && pending->key == key->key() && pending->modifiers == key->modifiers()) {
            pending->run();
            return true;
        }
        break;
    }
    case QEvent::ShortcutOverride:
        if (!m_probing && watched == KeyReceiver() && watched->isWidgetType())
            return OnShortcutOverride(*static_cast<QKeyEvent*>(event), static_cast<QWidget*>(watched));
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CKeyPreTranslator::Track(const QKeyEvent& event)
{
    CHeldKeys& keys = CHeldKeys::Instance();
    const UINT vk = VirtualKeyOf(event);
    if (event.type() == QEvent::KeyRelease) {
        // An auto-repeat release comes while the key is still down, so it does not count.
        if (!event.isAutoRepeat())
            keys.Release(vk);
        return;
    }
    // Another key's press brings the modifier state up to date, even if Ctrl went down elsewhere.
    // A modifier's own press is left to Press below, as its event may not yet count the key
    // itself.
    if (vk != VK_CONTROL && vk != VK_SHIFT && vk != VK_MENU)
        keys.SetModifiers(ModifiersOf(event));
    keys.Press(vk);
}

bool CKeyPreTranslator::OnShortcutOverride(QKeyEvent& event, QWidget* focus)
{
    // An override whose press never came must not leave its action behind for a later key.
    m_pending.reset();
    if (QApplication::activePopupWidget() || WidgetTakesKey(focus, event))
        return false;
    const KeyStroke key{VirtualKeyOf(event), ModifiersOf(event), KeyTextFromMessage(&event)};
    if (std::function<void()> run = Decide(key, focus)) {
        m_pending = Pending{event.key(), event.modifiers(), std::move(run)};
        event.accept();
        return true;
    }
    // A shortcut of ours that Qt would see in another key (a layout that
    // types that letter elsewhere): the key goes on as a plain key.
    const QKeyCombination combination(event.modifiers(), Qt::Key(event.key()));
    // m_pending is empty here, so accepting only stops Qt's shortcut; the key press then reaches
    // the widget as usual.
    for (const QPointer<CAccelActions>& a : m_accelerators)
        if (a && a->GetWindow() && a->GetWindow()->window() == focus->window() && a->HasShortcut(combination)) {
            event.accept();
            return true;
        }
    return false;
}

bool CKeyPreTranslator::WidgetTakesKey(QWidget* focus, const QKeyEvent& event)
{
    QKeyEvent probe(QEvent::ShortcutOverride, event.key(), event.modifiers(), event.nativeScanCode(),
                    event.nativeVirtualKey(), event.nativeModifiers(), event.text(), event.isAutoRepeat(),
                    event.count());
    // A new event starts out accepted, so without this each widget would seem to want the key.
    probe.ignore();
    // The probe passes through the application's event filter as well; the flag makes eventFilter
    // leave it alone instead of deciding again without end.
    m_probing = true;
    QCoreApplication::sendEvent(focus, &probe);
    m_probing = false;
    return probe.isAccepted();
}

std::function<void()> CKeyPreTranslator::Decide(const KeyStroke& key, QWidget* focus)
{
    if (key.text.isEmpty())
        return {};
    std::erase_if(m_redirects, [](const RedirectEntry& r) { return !r.owner; });
    // The first redirect that names a target settles the matter: if nothing matches there, the key
    // is not tried at the focus widget as well.
    for (const RedirectEntry& r : m_redirects) {
        QWidget* target = r.redirect(focus);
        if (!target)
            continue;
        // The focus follows a key that is taken there (a menu bar left
        // highlighted by Escape lets go).
        std::function<void()> run = Match(key, target);
        if (!run)
            return {};
        // This runs at the later key press, when the target may be gone. The focus moves first, so
        // the command already finds it on the target.
        return [target = QPointer<QWidget>(target), run = std::move(run)] {
            if (target)
                target->setFocus(Qt::ShortcutFocusReason);
            run();
        };
    }
    return Match(key, focus);
}

std::function<void()> CKeyPreTranslator::Match(const KeyStroke& key, QWidget* focus)
{
    // A hook may use its owner, so hooks whose owner is gone are dropped before one is called.
    std::erase_if(m_hooks, [](const HookEntry& h) { return !h.owner; });
    for (const HookEntry& h : m_hooks)
        if (std::function<void()> run = h.hook(key, focus))
            return run;

    std::vector<CAccelActions*> applying;
    for (const QPointer<CAccelActions>& a : m_accelerators)
        if (a && a->Applies(focus))
            applying.push_back(a);
    // The stable sort leaves sets at equal distance in the order they were added.
    std::stable_sort(applying.begin(), applying.end(), [focus](const CAccelActions* a, const CAccelActions* b) {
        return Distance(*a, focus) < Distance(*b, focus);
    });
    // The nearest set that has the key wins even if its action turns out disabled: the key is then
    // used up and does not fall through to an outer set. The pointers are guarded because a table
    // change before the key press deletes the action.
    for (CAccelActions* a : applying)
        if (QAction* action = a->Find(key.vk, key.modifiers))
            return [accelerators = QPointer<CAccelActions>(a), action = QPointer<QAction>(action)] {
                if (accelerators && action)
                    accelerators->Run(action);
            };
    return {};
}
