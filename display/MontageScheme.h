#pragma once
// The montage editor's head scheme drawn without its window: the head, the
// electrodes as circles and the pseudo-electrodes as squares with their
// names above them, and the traces as arrows from their second node to
// their first. Also which arrow a click picks.

#include "platform/WinTypes.h"

#include <QFont>

#include <vector>

class CArrowShape;
class CDibDC;
class CVmTrace;
class MontageEditorModel;

struct MontageSchemeStyle {
    COLORREF face = RGB(240, 240, 240);      // the background
    COLORREF text = RGB(0, 0, 0);            // names, outlines and arrows
    COLORREF highlight = RGB(48, 140, 198);  // the chosen pseudo-electrode
    QFont font;
};

/// The arrow of \a trace with a head \a headLength long; false when the
/// trace has none.
bool MakeTraceArrow(const MontageEditorModel& model, const CVmTrace& trace, int headLength,
                    CArrowShape& arrow);
/// The trace whose arrow passes nearest to \a point, nearer than the node
/// radius; the first wins a tie. -1 when none.
int PickTraceArrow(const MontageEditorModel& model, CPoint point);

/// Paints \a client of the surface: on tab 0 with the arrows (thick for
/// the \a selected rows, and the trace being drawn), on tab 1 with the
/// first selected pseudo-electrode and its members highlighted.
void DrawMontageScheme(CDibDC& dc, const CRect& client, const MontageEditorModel& model, int tab,
                       const std::vector<int>& selected, const MontageSchemeStyle& style);
