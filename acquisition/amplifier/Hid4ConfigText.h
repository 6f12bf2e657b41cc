#pragma once
// The HID amplifier's configuration as editable text: a [Main] section of
// "key = value" lines and a [Channels] section of tab-separated lines.

#include <QString>

struct CHid4Config;

/// The text of \a config; "#device is not ready!" while the driver's
/// \a state is 0 or 1 (nothing has been read yet).
QString ExportEepromText(const CHid4Config& config, int state);

/// Reads \a text into \a config, whole or not at all. Returns an empty text
/// on success, else the first error (also for more channels than an ADC
/// frame holds, or a result that would not fit the amplifier's memory),
/// with \a config untouched.
QString ImportEepromText(const QString& text, CHid4Config& config);
