#pragma once
// What the tests of the model's dialogs share: failures of scripted prompts
// and dialogs as test failures, a dialog shown and active, and
// the application's services with a switchable service mode.

#include "model/AppServices.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace modeldlgtest {

using vmtest::FailTest;

// Shows \a dialog as the active window, as a user finds it.
inline bool ShowActive(QWidget& dialog)
{
    dialog.show();
    dialog.activateWindow();
    return QTest::qWaitForWindowActive(&dialog);
}

// Types \a text into \a edit (replacing what it holds) and leaves it with
// Tab, as the user does.
inline void TypeAndLeave(QWidget* edit, const QString& text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

class TestServices final : public AppServices
{
public:
    TestServices() : m_previous(GetAppServices()) { SetAppServices(this); }
    ~TestServices() override { SetAppServices(m_previous); }
    CPoint GetElectrodePlace(const QString&) const override { return {}; }
    bool IsMasterMode() const override { return masterMode; }
    void UpdateAllDocViews(QObject*, int) override {}

    bool masterMode = false;

private:
    AppServices* m_previous;
};

} // namespace modeldlgtest
