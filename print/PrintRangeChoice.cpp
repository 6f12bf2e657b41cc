/*
 * Chooses the range kind the print dialog starts on and the layout that goes with it.
 * RestoreRangeKind reads what StoreRangeKind kept and falls back on DefaultRangeKind when that
 * kind is not available.
 */
#include "print/PrintRangeChoice.h"

#include "core/settings/Profile.h"
#include "print/CEegPrintJob.h"
#include "print/CPageSetup.h"

namespace {

const QString kSection = QStringLiteral("PrintDlg_Window");
const QString kRange = QStringLiteral("Range");

} // namespace

int DefaultRangeKind(bool selection, bool analysis)
{
    return analysis ? kPrintAnalysis : selection ? kPrintSelection : kPrintCurrentPage;
}

bool IsRangeKindAvailable(int kind, bool selection, bool analysis)
{
    switch (kind) {
    case kPrintWhole:
    case kPrintCurrentPage:
        return true;
    case kPrintSelection:
        return selection;
    case kPrintAnalysis:
        return analysis;
    // A stored number that is no range kind ends here and is refused.
    default:
        return false;
    }
}

int RestoreRangeKind(int initial, bool selection, bool analysis)
{
    if (initial == kPrintSelection && selection)
        return initial;
    // With nothing stored this reads as the whole record, which is always available, so the
    // default applies only to a stored kind that is refused.
    const int stored = GetProfileInt(kSection, kRange, kPrintWhole);
    return IsRangeKindAvailable(stored, selection, analysis) ? stored : DefaultRangeKind(selection, analysis);
}

void StoreRangeKind(int kind)
{
    // Skipping the write leaves the kind stored earlier in place.
    if (kind != kPrintSelection)
        WriteProfileInt(kSection, kRange, kind);
}

int LayoutOfRangeKind(int kind, int analysisType)
{
    return kind == kPrintAnalysis ? CPageSetup::LayoutOfAnalysis(analysisType) : 0;
}
