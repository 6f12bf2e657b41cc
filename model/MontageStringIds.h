#pragma once
// String-table ids of the montage list's and the montage editor's texts.

#include "platform/WinTypes.h"

#include <QString>

constexpr UINT IDS_NEW_MONTAGE = 220;            // "New montage"
constexpr UINT IDS_COPY_OF_MONTAGE = 221;        // "Copy of %s"
constexpr UINT IDS_MONTAGE_EXISTS = 228;         // "Montage %s alredy exits in program list..."
constexpr UINT IDS_CANT_DELETE_LAST_MONTAGE = 229;
constexpr UINT IDS_CONFIRM_DELETE_MONTAGE = 230; // with the montage's name, "%s"
constexpr UINT IDS_MONTAGE_VARIANT = 231;        // "Variant of %s"
constexpr UINT IDS_EXCHANGE_CANT_OPEN = 39104;   // "Can't open _tarvik_montages.txt"
constexpr UINT IDS_EXCHANGE_BAD_FORMAT = 39105;  // "_tarvik_montages.txt - bad format"
constexpr UINT IDS_EXCHANGE_ERASE_ALL = 39106;   // with the file's name, "%s"

// The montage editor.
constexpr UINT IDS_TAB_TRACES = 222;              // "Traces"
constexpr UINT IDS_TAB_PSEUDO = 223;              // "Pseudoelectrodes"
constexpr UINT IDS_PSEUDO_CAPTION = 224;          // "Pseudoelectrode %s"
constexpr UINT IDS_PSEUDO_CONTAINS = 225;         // "Contain electrodes"
constexpr UINT IDS_PSEUDO_EXISTS = 241;           // "Pseudoelectrode with this name already exists!"
constexpr UINT IDS_COLUMN_PROPERTIES = 135;       // "Properties"
constexpr UINT IDS_COLUMN_NAME = 61541;           // "name"
constexpr UINT IDS_SENSITIVITY_UNIT = 2482;       // "uV/mm"
constexpr UINT IDS_FREQUENCY_UNIT = 2525;         // "Hz"
constexpr UINT IDS_PSEUDO_NAME_EMPTY = 39420;     // a pseudo-electrode needs a name

/// The text of \a id with its "%s" filled by \a name.
QString FormatWithName(UINT id, const QString& name);
