#pragma once
// A window's accelerators as actions with shortcuts, one per record of its
// accelerator table, made anew whenever the table changes. The main window
// takes its keys window-wide (Qt::WindowShortcut); a view or a list window
// for itself and its children (Qt::WidgetWithChildrenShortcut).
//
// The program's key pre-translation (CKeyPreTranslator) matches the keys,
// by the physical key whatever the layout, and runs the action: its command
// is updated through its update handlers first and carried out only when
// they leave it enabled.

#include "core/keys/CAccelTable.h"
#include "core/keys/KeyNameTable.h"

#include <QKeyCombination>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class CCmdTarget;
class QAction;
class QWidget;

class CAccelActions : public QObject
{
    Q_OBJECT
public:
    // Where the commands go (the main window's route); null: nowhere.
    using Route = std::function<CCmdTarget*()>;

    // The actions live on \a window and go with it; \a table must outlive
    // them or tell its end by its destruction.
    CAccelActions(QWidget* window, Qt::ShortcutContext context, const CAccelTable& table, Route route);
    ~CAccelActions() override;

    QWidget* GetWindow() const { return m_window; }
    Qt::ShortcutContext GetContext() const { return m_context; }
    QList<QAction*> Actions() const;

    // The action of the key with these modifiers; null when none.
    QAction* Find(UINT vk, KeyModifiers modifiers) const;
    // Whether some action has this Qt shortcut.
    bool HasShortcut(QKeyCombination key) const;
    // Whether the keys reach these actions while \a focus has the focus.
    bool Applies(const QWidget* focus) const;
    // Updates the action's command and carries it out when enabled.
    void Run(QAction* action);

private:
    void Rebuild();

    QPointer<QWidget> m_window;
    Qt::ShortcutContext m_context;
    QPointer<const CAccelTable> m_table;
    Route m_route;
    struct Entry {
        ACCEL accel;
        QPointer<QAction> action;
    };
    std::vector<Entry> m_entries;
};
