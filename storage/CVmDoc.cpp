#include "storage/CVmDoc.h"

#include "core/log/CLogFile.h"
#include "core/messages/UpdateHints.h"
#include "core/messages/UserPrompts.h"
#include "core/settings/Profile.h"
#include "model/AppServices.h"

CVmDoc::CVmDoc()
{
    m_StartTime = AppGetTime();
    m_nSynchro = GetProfileInt(QStringLiteral("Velmora"), QStringLiteral("Sinchro"), 0);
}

CVmDoc::~CVmDoc() = default;

void CVmDoc::SetModifiedFlag(bool modified)
{
    CDocument::SetModifiedFlag(modified);
}

void CVmDoc::SetModifiedAndUpdate()
{
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, HINT_MODIFIED);
}

void CVmDoc::AutoSave(int, const QString&)
{
}

int CVmDoc::Message(const QString& text, UINT type)
{
    if (m_bQuiet) {
        MainLog().Printf("%s %s\n", NowText().toUtf8().constData(), text.toUtf8().constData());
        return DefaultAnswer(type);
    }
    return AfxMessageBox(text, type);
}

QString CVmDoc::NowText()
{
    return AppGetTime().FormatForUser();
}
