/*
 * Gives the amplifier dialogs their ".rom" prompts and saving, and reads or sets the discharge
 * switch through the view services. Saving builds the whole record in memory and opens the target
 * only when that has succeeded.
 */
#include "acquisition/ui/AmplifierDialogs.h"

#include "acquisition/amplifier/AmpStrings.h"
#include "acquisition/drivers/CDrvHid4.h"
#include "core/messages/UpdateHints.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/StringTable.h"
#include "display/ViewServices.h"
#include "model/AppServices.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"

#include <QSaveFile>

namespace {

FileDialogRequest RomRequest(const QString& fileName = {})
{
    FileDialogRequest request;
    request.fileName = fileName;
    request.filter = FileDialogFilter(LoadStr(IDS_HID4_ROM_FILTER));
    request.defaultSuffix = QStringLiteral("rom");
    return request;
}

} // namespace

QString AskRomFileToOpen(QWidget* owner)
{
    return UserPrompts().OpenFileName(owner, RomRequest());
}

void SaveRomFile(QWidget* owner, CDrvHid4& driver, int serial)
{
    const QString path = UserPrompts().SaveFileName(owner, RomRequest(QString::asprintf("Vm%d.rom", serial)));
    if (path.isEmpty())
        return;
    try {
        CMemFile memory;
        CArchive ar(&memory, CArchive::store);
        ar.m_strFileName = path;
        driver.SerializeConfig(ar);
        ar.Close();
        // QSaveFile replaces the target only at commit. A failed open, a short write or a failed
        // commit throws, to share one message with a failed serialisation.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(memory.data()) != memory.data().size() || !file.commit())
            throw 0;
    } catch (...) {
        AfxMessageBox(QStringLiteral("Error"));
    }
}

bool GetDischargeSwitch()
{
    const ViewServices* services = GetViewServices();
    // Without view services the switch reads as off.
    return services && services->GetDischargeFilters();
}

void SetDischargeSwitch(bool on)
{
    if (ViewServices* services = GetViewServices())
        services->SetDischargeFilters(on);
    // The views are told after the switch is set, so that they can rebuild with the new value.
    if (AppServices* app = GetAppServices())
        app->UpdateAllDocViews(nullptr, HINT_RESET_LIVE_CACHE);
}
