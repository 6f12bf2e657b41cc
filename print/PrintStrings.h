#pragma once
// Ids of the string-table texts of printing. Printing's own texts take ids
// 40400..40499.

#include "platform/WinTypes.h"

constexpr UINT IDS_PAGE_OF = 2522;              // "p. %d of %d"
constexpr UINT IDS_PRINT_WHOLE = 40400;         // "Whole encephalogram"
constexpr UINT IDS_PRINT_SELECTION = 40401;     // "Selection"
constexpr UINT IDS_PRINT_CURRENT_PAGE = 40402;  // "Current page"
constexpr UINT IDS_PRINT_ANALYSIS = 40403;      // "Spectral analysis"
constexpr UINT IDS_PRINT_RANGE_TAB = 40404;     // the print dialog's tab of the range kinds
constexpr UINT IDS_PRINT_MARGINS_TOO_WIDE = 40405; // the margins leave no room on the paper
constexpr UINT IDS_PRINT_PROGRESS = 40406;      // "%1 of %2": pages printed
constexpr UINT IDS_PRINT_FAILED = 40407;        // %1: where the pages could not be written
constexpr UINT IDS_PRINT_TOO_MANY_PAGES = 40408; // %1 pages needed, %2 the most printed
