#pragma once
// What the user hears of making written files durable: the main log holds
// the details, the status bar a word.

#include "platform/WinTypes.h"

#include <QString>

constexpr UINT IDS_FOLDER_NOT_DURABLE = 39304; // %1 the folder
constexpr UINT IDS_DURABLE_LAGS = 39305;       // %1 the seconds
constexpr UINT IDS_DURABLE_CAUGHT_UP = 39306;

/// Tells the user in the main window's status bar, from any thread: \a text
/// stays there while \a lasting, until the next notice, else it shows for a
/// while. Nothing without an application object.
void TellDurability(const QString& text, bool lasting);

/// The entries of \a folder (the files made in it) could not be made
/// durable (a folder that may be written but not listed): a line in the main
/// log and a word to the user, from any thread; the files go on.
void TellFolderNotDurable(const QString& folder);
