#pragma once
// What the amplifiers' service dialogs share: ".rom" files through the
// prompts, and the application's discharge switch.

#include <QString>

class CDrvHid4;
class QWidget;

/// Asks for a ".rom" file to open; empty when cancelled.
QString AskRomFileToOpen(QWidget* owner);
/// Asks where to save \a driver's record, proposing "Vm<serial>.rom", and
/// writes it there (the previous file stays whole when writing fails).
void SaveRomFile(QWidget* owner, CDrvHid4& driver, int serial);

/// The application's "DischargeFilters" switch.
bool GetDischargeSwitch();
/// Sets the switch and lets every view rebuild its live cache.
void SetDischargeSwitch(bool on);
