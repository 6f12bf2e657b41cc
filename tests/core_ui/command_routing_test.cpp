/*
 * Sends command ids along an ordered list of targets and checks who is asked, who handles them and
 * how the answers reach actions on screen. The router asks for the route through a callback, walks
 * it for updates and for commands, and stops at the first target that accepts. Command maps supply
 * handlers for single ids and ranges. The updater carries update results into toolbar actions on
 * idle passes and into menu actions just before the menu opens, so those tests also depend on the
 * idle hook and the event loop.
 */
#include "core/messages/CCommandRouter.h"
#include "core/messages/CIdleHook.h"
#include "core/ui/CommandActions.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QEventLoop>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

#include <string>

namespace {

// A target that handles the listed ids and notes who was asked, for
// commands and for their updates apart.
struct Trail {
    std::string commands;
    std::string updates;
};

class Target : public CCmdTarget
{
public:
    Target(std::string name, std::vector<UINT> handled, Trail* trail)
        : m_name(std::move(name)), m_handled(std::move(handled)), m_trail(trail)
    {
    }
    // Commands and updates share one list of handled ids but write to separate strings, so the
    // test can tell the two walks apart.
    bool OnCommand(UINT id) override { return Visit(id, m_trail->commands); }
    bool OnUpdateCommand(UINT id, CCmdUI& ui) override
    {
        if (!Visit(id, m_trail->updates))
            return false;
        // The text is set only by the target that accepts, so it names the one that answered the
        // update.
        ui.SetText(QString::fromStdString(m_name));
        return true;
    }

private:
    bool Visit(UINT id, std::string& trail)
    {
        // The name is noted before the lookup, so targets that decline appear in the trail too.
        // For id 3 that gives "view doc child ".
        trail += m_name + ' ';
        return std::find(m_handled.begin(), m_handled.end(), id) != m_handled.end();
    }
    std::string m_name;
    std::vector<UINT> m_handled;
    Trail* m_trail;
};

// Runs the event loop until \a done holds (at most five seconds).
template <class F>
bool RunUntil(F done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    // The condition is evaluated again after the loop, so running out of time returns false unless
    // it has come true by then.
    return done();
}

} // namespace

TEST(CommandRoutingTest, FirstTargetInRouteOrderHandles)
{
    Trail trail;
    Target view("view", {1}, &trail), doc("doc", {2}, &trail), child("child", {3}, &trail),
        frame("frame", {4}, &trail), app("app", {5}, &trail);
    CommandRoute route{&view, &doc, &child, &frame, &app};
    // The lambda captures route by reference, so assigning a new route further down changes what
    // this same router walks.
    CCommandRouter router([&route] { return route; });

    struct Case {
        UINT id;
        bool handled;
        std::string trail;
    };
    const Case cases[] = {
        {1, true, "view "},
        {3, true, "view doc child "},
        {5, true, "view doc child frame app "},
        {9, false, "view doc child frame app "},
    };
    for (const Case& c : cases) {
        // Both strings start empty for each id, otherwise the walks of earlier cases would be
        // counted again.
        trail = {};
        EXPECT_EQ(router.OnCommand(c.id), c.handled) << c.id;
        EXPECT_EQ(trail.commands, c.trail) << c.id;
        // A command first makes an update walk. Targets accept the same ids in both walks, so the
        // two trails must match, even for id 9, which nobody takes.
        EXPECT_EQ(trail.updates, c.trail) << "asked whether it is disabled first " << c.id;
    }

    // A control's own notification takes the road without the updates.
    trail = {};
    EXPECT_TRUE(router.OnControlCommand(3));
    EXPECT_EQ(trail.commands, "view doc child ");
    EXPECT_EQ(trail.updates, "");

    // Updates take the same road; missing targets and repeats are skipped.
    route = {nullptr, &doc, &frame, &frame, &app};
    trail = {};
    CCmdUI ui(5);
    EXPECT_TRUE(router.OnUpdateCommand(5, ui));
    // The null entry is passed over and frame, listed twice, is asked once before app accepts.
    EXPECT_EQ(trail.updates, "doc frame app ");
    EXPECT_EQ(ui.Text(), QStringLiteral("app"));
}

// What the user sees of a command and whether it runs, as the targets of
// the route handle it and answer its updates.
TEST(CommandRoutingTest, UpdatePassEnablesWhatTheRouteCarriesOut)
{
    enum : UINT {
        kHandled = 10,
        kNobody,
        kDisabledByUpdate,
        kEnabledByUpdate,
        kCheckedAndHandled,
        kCheckedOnly,
        kNotBuilt,
        kSystem = 0xF100,
    };
    CCommandMap view, doc, frame, app;
    // Ids in the second argument are refused by the router even when a target handles them. The
    // route also holds a null where the other test has a child.
    CCommandRouter router([&] { return CommandRoute{&view, &doc, nullptr, &frame, &app}; }, {kNotBuilt});
    std::vector<UINT> ran;
    const auto run = [&ran](UINT id) { return [&ran, id] { ran.push_back(id); }; };
    const auto enable = [](bool on) { return [on](CCmdUI& ui) { ui.Enable(on); }; };
    const auto check = [](CCmdUI& ui) { ui.SetCheck(1); };

    doc.On(kHandled, run(kHandled));
    doc.On(kDisabledByUpdate, run(kDisabledByUpdate));
    // The command handler sits in doc and the veto in app. The router must therefore look for
    // update handlers along the whole route before running the command, not stop at doc.
    app.OnUpdate(kDisabledByUpdate, enable(false)); // later in the route than the handler
    view.OnUpdate(kEnabledByUpdate, enable(true));
    view.OnUpdate(kCheckedAndHandled, check);
    frame.On(kCheckedAndHandled, run(kCheckedAndHandled));
    view.OnUpdate(kCheckedOnly, check);
    app.On(kNotBuilt, run(kNotBuilt));
    app.OnUpdate(kNotBuilt, enable(true));

    struct Case {
        UINT id;
        // An empty optional means that the update pass never set this state, which differs from
        // setting it to false or 0.
        std::optional<bool> enabled;
        std::optional<int> check;
        bool runs;
        const char* what;
    };
    const Case cases[] = {
        {kHandled, true, {}, true, "handled, no update handler: enabled"},
        {kNobody, false, {}, false, "handled by nobody: greyed"},
        {kDisabledByUpdate, false, {}, false, "the update handler wins: greyed, and refused"},
        {kEnabledByUpdate, true, {}, false, "the update handler wins: enabled"},
        {kCheckedAndHandled, true, 1, true, "an update that only checks: enabled by the handler"},
        {kCheckedOnly, false, 1, false, "an update that only checks, no handler: greyed"},
        {kNotBuilt, false, {}, false, "not built: greyed and refused, whatever its handlers say"},
        {kSystem, {}, {}, false, "the window system's own command: left alone"},
    };
    for (const Case& c : cases) {
        CCmdUI ui(c.id);
        ui.DoUpdate(router);
        EXPECT_EQ(ui.Enabled(), c.enabled) << c.what;
        EXPECT_EQ(ui.Check(), c.check) << c.what;
        ran.clear();
        // The return value is ignored on purpose, since ran shows directly whether a handler was
        // carried out.
        router.OnCommand(c.id);
        EXPECT_EQ(ran, c.runs ? std::vector<UINT>{c.id} : std::vector<UINT>{}) << c.what;
    }
    // The app does have a handler for this id, but the router's own list takes precedence over it.
    EXPECT_FALSE(router.HasCommandHandler(kNotBuilt));
    EXPECT_TRUE(router.HasCommandHandler(kCheckedAndHandled));
}

TEST(CommandRoutingTest, CommandMapHandlesIdsAndRanges)
{
    CCommandMap map;
    std::vector<UINT> done;
    map.On(10, [&] { done.push_back(10); });
    map.OnRange(20, 29, [&](UINT id) { done.push_back(id); });
    // The check state is the distance from the start of the range, so id 22 gives 22 - 20 = 2.
    map.OnUpdateRange(20, 29, [](CCmdUI& ui) { ui.SetCheck(int(ui.m_nID - 20)); });

    EXPECT_TRUE(map.OnCommand(10));
    EXPECT_TRUE(map.OnCommand(25));
    // The ids just outside the range, 30 and 19, are declined and must leave done untouched.
    EXPECT_FALSE(map.OnCommand(30));
    EXPECT_FALSE(map.OnCommand(19));
    EXPECT_EQ(done, (std::vector<UINT>{10, 25}));

    CCmdUI ui(22);
    EXPECT_TRUE(map.OnUpdateCommand(22, ui));
    EXPECT_EQ(ui.Check(), 2);
    CCmdUI none(10);
    // Id 10 has a command handler but no update handler, and the map reports only the latter here.
    EXPECT_FALSE(map.OnUpdateCommand(10, none));
}

TEST(CommandRoutingTest, IdlePassEnablesAndChecksToolbarAction)
{
    CCommandMap target;
    bool recording = false;
    int executed = 0;
    target.On(500, [&] { ++executed; });
    target.OnUpdate(500, [&](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(recording ? 1 : 0);
    });

    // The hook is declared before the updater that is given it, so it is destroyed after it.
    CIdleHook idle;
    CCommandUpdater updater(target, idle);
    QToolBar bar;
    QAction* action = updater.CreateAction(500, &bar);
    QAction* unhandled = updater.CreateAction(501, &bar);
    bar.addAction(action);
    bar.addAction(unhandled);
    // Disabling the action by hand means that only an update pass can make the wait below succeed.
    action->setEnabled(false);
    updater.WatchBar(&bar);
    bar.show();

    recording = true;
    EXPECT_TRUE(RunUntil([&] { return action->isEnabled() && action->isChecked(); }));
    // No handler of either kind exists for 501, so the same pass greys it.
    EXPECT_FALSE(unhandled->isEnabled());

    recording = false;
    EXPECT_TRUE(RunUntil([&] { return !action->isChecked(); }));

    // Triggering the action has to reach the target's handler for 500, exactly once.
    action->trigger();
    EXPECT_EQ(executed, 1);
}

TEST(CommandRoutingTest, MenuIsUpdatedBeforeItShows)
{
    CCommandMap target;
    target.OnUpdate(600, [](CCmdUI& ui) { ui.SetText(QStringLiteral("Stop recording")); });
    CIdleHook idle;
    CCommandUpdater updater(target, idle);
    QMenu menu;
    menu.addAction(updater.CreateAction(600, &menu));
    updater.WatchMenu(&menu);

    // The signal is emitted by hand and no event loop runs, so the new text must be set before the
    // emit returns.
    Q_EMIT menu.aboutToShow();
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Stop recording"));
}

TEST(CommandRoutingTest, IdleHandlerAskingForMoreRunsAgainWithRisingCount)
{
    // Nothing but the hook wakes the loop: a second round must come from
    // the handler's request.
    CIdleHook idle;
    QEventLoop loop;
    std::vector<int> counts;
    idle.Add([&](int count) {
        counts.push_back(count);
        if (count == 2)
            loop.quit();
        // Returning true asks for another round: counts 0 and 1 do so, and count 2 ends the
        // series.
        return count < 2;
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(counts, (std::vector<int>{0, 1, 2}));
}
