#pragma once
// A view of a document that notes, in order, the messages and update hints
// the document sends it.

#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "storage/CDocumentView.h"

#include <QStringList>

namespace documenttest {

class DocViewLog final : public CMessageReceiver<QObject>, public CDocumentView
{
public:
    DocViewLog()
    {
        m_messages.On(WM_VIEW_SUSPEND, [this](const AppMessageEvent&) {
            log << QStringLiteral("suspend");
            return 0;
        });
        m_messages.On(WM_VIEW_RESUME, [this](const AppMessageEvent&) {
            log << QStringLiteral("resume");
            return 0;
        });
    }
    void OnUpdate(CDocumentView*, UINT hint, CObject*) override
    {
        log << QStringLiteral("hint %1").arg(hint);
    }

    QStringList log;
};

} // namespace documenttest
