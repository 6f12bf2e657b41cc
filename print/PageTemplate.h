#pragma once
// Header and footer templates of printed pages: "&" followed by a code is
// replaced by what the code stands for (see ExpandPageTemplate), every
// other character is copied.

#include "platform/COleDateTime.h"

#include <QString>

class CEegDisplay;
class CPageSetup;

/// \a text with its codes replaced for page \a page of \a count printed
/// from \a view (null: no record and no view settings), whose first time
/// label is \a time:
/// &N names, &n ID, &B birth year, &A age, &b birth date, &D record date,
/// &V paper speed, &S sensitivity, &F filters, &T title, &P page of count
/// (only for more than one page), &s the patient's states at \a time.
/// Codes insert kMaxTemplateInsert characters at most in all.
QString ExpandPageText(const QString& text, const CEegDisplay* view, int page, int count,
                       const COleDateTime& time);
/// The header (\a footer false) or footer of layout \a layout expanded.
QString ExpandPageTemplate(const CPageSetup& setup, bool footer, const CEegDisplay* view, int page,
                           int count, int layout, const COleDateTime& time);

inline constexpr qsizetype kMaxTemplateInsert = 4096;
