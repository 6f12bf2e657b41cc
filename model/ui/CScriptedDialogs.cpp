/*
 * Plays queued scripts against dialogs in place of a modal loop. The constructor puts the object
 * in force as runner and remembers the one before it, which the destructor puts back, so nested
 * instances must end in reverse order of creation.
 */
#include "model/ui/CScriptedDialogs.h"

#include "core/messages/UserPrompts.h"

#include <QDialog>

#include <cstdio>
#include <cstdlib>

CScriptedDialogs::CScriptedDialogs(std::function<void(const QString&)> onFailure)
    : m_onFailure(std::move(onFailure))
{
    if (!m_onFailure) {
        m_onFailure = [](const QString& message) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
            std::abort();
        };
    }
    m_previous = SetDialogRunner(this);
}

CScriptedDialogs::~CScriptedDialogs()
{
    SetDialogRunner(m_previous);
}

CScriptedDialogs& CScriptedDialogs::Expect(UINT dialogId, Script script)
{
    m_expected.push_back({dialogId, std::move(script)});
    return *this;
}

int CScriptedDialogs::Run(QDialog& dialog)
{
    if (m_expected.empty()) {
        m_onFailure(QStringLiteral("Dialog %1 was not expected").arg(dialog.objectName()));
        return IDCANCEL;
    }
    // Taken off the queue before the script acts, so a dialog opened from inside the script is
    // matched with the next expectation.
    const Expected next = std::move(m_expected.front());
    m_expected.pop_front();
    if (dialog.objectName() != QString::number(next.id)) {
        m_onFailure(QStringLiteral("Dialog %1 was run where %2 was expected")
                        .arg(dialog.objectName())
                        .arg(next.id));
        return IDCANCEL;
    }
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    dialog.activateWindow();
    if (next.script)
        next.script(dialog);
    // A script that ended the dialog itself has hidden it, so its result stays.
    if (dialog.isVisible())
        dialog.reject();
    return DialogAnswer(dialog.result());
}
