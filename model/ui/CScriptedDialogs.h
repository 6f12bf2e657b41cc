#pragma once
// A dialog runner for tests: each dialog that is run must be the next one
// expected (by its resource id); it is shown, the expectation's script acts
// on it (QTest keys and clicks, or direct calls) and the dialog's result is
// the answer (DialogAnswer). A dialog still open after its script is
// cancelled. While it lives it is the runner in force.
//
//   CScriptedDialogs dialogs;
//   dialogs.Expect(CPatientSummaryDlg::IDD, [](QDialog& d) { ...; d.accept(); });
//   ... code under test ...
//   EXPECT_TRUE(dialogs.AllRun());

#include "model/ui/DialogRunner.h"
#include "platform/WinTypes.h"

#include <QString>

#include <deque>
#include <functional>

class CScriptedDialogs final : public CDialogRunner
{
public:
    using Script = std::function<void(QDialog&)>;

    /// \a onFailure receives each failure (a dialog not expected, or of
    /// another id); by default the process aborts with the message.
    explicit CScriptedDialogs(std::function<void(const QString&)> onFailure = {});
    ~CScriptedDialogs() override;
    CScriptedDialogs(const CScriptedDialogs&) = delete;
    CScriptedDialogs& operator=(const CScriptedDialogs&) = delete;

    CScriptedDialogs& Expect(UINT dialogId, Script script);
    bool AllRun() const { return m_expected.empty(); }

    int Run(QDialog& dialog) override;

private:
    struct Expected {
        UINT id;
        Script script;
    };
    std::function<void(const QString&)> m_onFailure;
    std::deque<Expected> m_expected;
    CDialogRunner* m_previous = nullptr;
};
