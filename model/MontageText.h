#pragma once
// The montage text: one line per trace (first, second, name, colour,
// high-pass, low-pass, sensitivity, separated by commas), then the
// "[PseudoElectordes]" lines (name, then the electrodes) and the
// "[General]" line with the OrderNumber. Written by CMontage::ToText and
// read by CMontage::FromText; the hookup text by CElectrode::ToText and
// CHookup::FromText.
//
// Trace lines are split at every comma and pseudo-electrode lines honour
// double quotes without escapes, so a name holding "," or '"' cannot be
// carried. The editors refuse such names where they are typed.

#include "platform/WinTypes.h"

#include <QString>

/// "The name "%1" cannot be used...": the refusal of such a name.
constexpr UINT IDS_MONTAGE_NAME_REFUSED = 39100;

/// \a name in double quotes when blanks or punctuation would split it as a
/// token (SplitTokens), else as it is.
QString QuoteIfNeeded(const QString& name);
/// True when \a name can be carried by the montage text (no "," and no '"').
bool IsMontageTextName(const QString& name);
/// Empty when \a name can be carried by the montage text, else the message
/// to show.
QString CheckMontageTextName(const QString& name);

