/*
 * Paints the head scheme into an off-screen surface and finds the trace arrow under a point. Both
 * drawing and picking build their arrows through MakeTraceArrow from the chord the model supplies,
 * so a trace without a chord is neither drawn nor picked. The painting goes from back to front:
 * head picture, electrodes, pseudo-electrodes, then either the highlighted group or the arrows,
 * depending on the tab.
 */
#include "display/MontageScheme.h"

#include "core/drawing/CDibDC.h"
#include "display/CArrowShape.h"
#include "display/HeadPicture.h"
#include "model/MontageEditorModel.h"

#include <QPainter>

#include <algorithm>

namespace {

// Qt's outline with a one-pixel pen reaches one pixel beyond the given width and height, hence the
// 1 taken off each.
void DrawEllipse(CDC& dc, const CRect& rect)
{
    // Within the rectangle, its right and bottom edges excluded.
    if (QPainter* painter = dc.GetPainter(); painter && !rect.IsRectEmpty())
        painter->drawEllipse(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
}

// Relies on the bottom-centre text alignment the caller has set: the point is the middle of the
// text's lower edge, two pixels above the node.
void DrawName(CDC& dc, const CRect& node, const QString& name)
{
    dc.TextOut((node.left + node.right) / 2, node.top - 2, name);
}

} // namespace

bool MakeTraceArrow(const MontageEditorModel& model, const CVmTrace& trace, int headLength,
                    CArrowShape& arrow)
{
    CPoint from, to;
    double angle = 0;
    // The caller's arrow stays untouched when there is no chord.
    if (!model.GetTraceChord(trace, from, to, angle))
        return false;
    arrow = CArrowShape(from.x, from.y, to.x, to.y, headLength, angle);
    return true;
}

int PickTraceArrow(const MontageEditorModel& model, CPoint point)
{
    const CMontage& montage = model.GetMontage();
    const int r = model.GetNodeRadius();
    // Starting at the radius with a strict comparison below rejects arrows at that distance or
    // farther and keeps the earlier of two equally near ones.
    int best = -1, bestDistance = r;
    for (int i = 0; i < int(montage.m_traces.GetSize()); ++i) {
        CArrowShape arrow;
        if (!MakeTraceArrow(model, *montage.m_traces[i], r, arrow))
            continue;
        const int distance = arrow.HitTest(point.x, point.y);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

void DrawMontageScheme(CDibDC& dc, const CRect& client, const MontageEditorModel& model, int tab,
                       const std::vector<int>& selected, const MontageSchemeStyle& style)
{
    dc.EnsureSize(client.right, client.bottom);
    dc.FillRectAlpha(client, style.face, 255);
    const CRect picture = model.GetPictureRect();
    DrawHeadPicture(dc, picture, style.text);
    // Has to come before the nodes and arrows, since it would also recolour any of their pixels
    // that had the key colour.
    dc.ReplaceColor(picture, kHeadKeyColour, style.face);

    QPainter* painter = dc.GetPainter();
    // Leaves before anything is selected into the surface, so there is nothing to restore.
    if (!painter)
        return;
    // Circles and arrows smoothed; squares and text as they are.
    const auto smooth = [painter](bool on) { painter->setRenderHint(QPainter::Antialiasing, on); };
    const CFont oldFont = dc.SelectObject(CFont(style.font));
    const UINT oldAlign = dc.SetTextAlign(TA_BOTTOM | TA_CENTER);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const COLORREF oldText = dc.SetTextColor(style.text);
    const CPen oldPen = dc.SelectObject(CPen(PS_SOLID, 1, style.text));
    const CBrush oldBrush = dc.SelectObject(CBrush(RGB(255, 255, 255)));

    const QStringList& electrodes = model.GetElectrodes();
    for (int i = 0; i < int(electrodes.size()); ++i) {
        const CRect node = model.GetElectrodeRect(i);
        smooth(true);
        DrawEllipse(dc, node);
        smooth(false);
        DrawName(dc, node, electrodes[i]);
    }
    const CMontage& montage = model.GetMontage();
    for (int i = 0; i < int(montage.m_pseudoEls.GetSize()); ++i) {
        const CRect node = model.GetPseudoRect(i);
        dc.Rectangle(node);
        DrawName(dc, node, montage.m_pseudoEls[i]->m_strName);
    }

    const int r = model.GetNodeRadius();
    if (tab == MontageEditorModel::kPseudoTab) {
        // Only the first selected row counts here; an empty selection or a row past the end
        // highlights nothing.
        if (!selected.empty() && selected.front() < int(montage.m_pseudoEls.GetSize())) {
            const int chosen = selected.front();
            dc.SelectObject(CBrush(style.highlight));
            dc.Rectangle(model.GetPseudoRect(chosen));
            smooth(true);
            // The highlight brush is still selected, so the members are painted over the circles
            // drawn earlier.
            for (const QString& member : montage.m_pseudoEls[chosen]->m_electrodes)
                DrawEllipse(dc, model.GetNodeRect(member));
        }
    } else {
        const auto drawArrow = [&](const CVmTrace& trace, bool thick) {
            CArrowShape arrow;
            if (!MakeTraceArrow(model, trace, 2 * r, arrow))
                return;
            // Each arrow leaves its pen selected; the original one returns only at the end of the
            // painting.
            dc.SelectObject(CPen(PS_SOLID, thick ? 3 : 1, style.text));
            arrow.Draw(&dc);
        };
        smooth(true);
        // The binary search needs the selected rows in ascending order; in an unsorted list it
        // could miss some.
        for (int i = 0; i < int(montage.m_traces.GetSize()); ++i)
            drawArrow(*montage.m_traces[i], std::binary_search(selected.begin(), selected.end(), i));
        // Drawn last, so that the trace in progress lies on top of the others.
        if (const CVmTrace* drawn = model.GetNewTrace())
            drawArrow(*drawn, true);
    }

    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    dc.SetTextColor(oldText);
    dc.SetBkMode(oldMode);
    dc.SetTextAlign(oldAlign);
    dc.SelectObject(oldFont);
    smooth(false);
}
