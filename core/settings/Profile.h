#pragma once
// The application's settings: values addressed by section (a subkey of the
// application key) and entry. Writes reach the settings file shortly after,
// without any further call.

#include "core/settings/RegistryStore.h"

#include <QByteArray>
#include <QString>

// The title the application key is named after, "Velmora 6" unless start-up
// sets another. It is the same in every user-interface language, so that
// runs in either language share their settings.
QString ProfileApplicationTitle();
void SetProfileApplicationTitle(const QString& title);
// "HKEY_CURRENT_USER\Software\Tarvik\<title>" in the store of the process.
QString ApplicationKeyPath();
// The application key, created when missing and create is set.
RegKeyHandle GetApplicationKey(bool create = true);

// A missing value, or one of another type, gives the default.
int GetProfileInt(const QString& section, const QString& entry, int defaultValue);
QString GetProfileString(const QString& section, const QString& entry, const QString& defaultValue = {});
// A binary value's bytes; false (and out empty) when there is none.
bool GetProfileBinary(const QString& section, const QString& entry, QByteArray& out);

// Create the section when missing; false when the store refuses the write.
bool WriteProfileInt(const QString& section, const QString& entry, int value);
bool WriteProfileString(const QString& section, const QString& entry, const QString& value);
bool WriteProfileBinary(const QString& section, const QString& entry, const QByteArray& value);
