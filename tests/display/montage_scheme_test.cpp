// The montage editor's head scheme: which arrow a click picks, and what the
// scheme paints (arrow heads at the first electrode, thick chosen arrows,
// the chosen pseudo-electrode and its members highlighted).

#include "core/drawing/CDibDC.h"
#include "display/CArrowShape.h"
#include "display/MontageScheme.h"
#include "model/MontageEditorModel.h"

#include <gtest/gtest.h>

#include <QHash>

#include <numbers>

namespace {

const MontageSchemeStyle kStyle{RGB(200, 220, 240), RGB(0, 0, 0), RGB(255, 0, 0), QFont()};

// Left (20, 50), Right (80, 50), Top (50, 10) and Low (50, 90); the picture
// is 400 x 400 at the origin: radius 10.
struct Scheme {
    MontageEditorModel model;
    Scheme()
    {
        const QHash<QString, CPoint> places = {
            {"Left", {20, 50}}, {"Right", {80, 50}}, {"Top", {50, 10}}, {"Low", {50, 90}}};
        model.SetElectrodes({"Left", "Right", "Top", "Low"},
                            [places](const QString& name) { return places.value(name); });
        model.SetPictureRect(CRect(0, 0, 400, 400));
    }
    void AddTrace(const char* first, const char* second)
    {
        auto* trace = new CVmTrace;
        trace->m_strFirst = QString::fromLatin1(first);
        trace->m_strSecond = QString::fromLatin1(second);
        model.GetMontage().AddTrace(trace);
    }
};

// Pixels of \a colour in the square of side 2 * half around (x, y).
int CountNear(const CDibDC& dc, CPoint at, int half, QRgb colour)
{
    int count = 0;
    for (int y = at.y - half; y < at.y + half; ++y)
        for (int x = at.x - half; x < at.x + half; ++x)
            count += (dc.GetImage().pixel(x, y) & 0xFFFFFFu) == colour;
    return count;
}

int DarkNear(const CDibDC& dc, CPoint at, int half)
{
    int count = 0;
    for (int y = at.y - half; y < at.y + half; ++y)
        for (int x = at.x - half; x < at.x + half; ++x)
            count += qGray(dc.GetImage().pixel(x, y)) < 128;
    return count;
}

} // namespace

TEST(MontageScheme, AClickPicksTheNearestArrowWithinTheRadius)
{
    Scheme s;
    s.AddTrace("Right", "Right"); // no arrow
    s.AddTrace("Right", "Left");  // bulges upwards
    s.AddTrace("Right", "Left");  // the same arrow: the first wins
    s.AddTrace("Low", "Top");
    CArrowShape arrow;
    ASSERT_TRUE(MakeTraceArrow(s.model, *s.model.GetMontage().m_traces[1], 10, arrow));
    const CPoint centre = arrow.GetCentre();
    const int top = centre.y - int(arrow.GetRadius());
    EXPECT_EQ(PickTraceArrow(s.model, CPoint(centre.x, top)), 1);
    EXPECT_EQ(PickTraceArrow(s.model, CPoint(centre.x, top + 9)), 1);
    EXPECT_EQ(PickTraceArrow(s.model, CPoint(centre.x, top + 10)), -1);
    // Outside, the arc's box widened by 3 ends the reach.
    EXPECT_EQ(PickTraceArrow(s.model, CPoint(centre.x, top - 3)), 1);
    EXPECT_EQ(PickTraceArrow(s.model, CPoint(centre.x, top - 5)), -1);
    EXPECT_FALSE(MakeTraceArrow(s.model, *s.model.GetMontage().m_traces[0], 10, arrow));
    // Top to Low runs downwards, bent to the right of its way.
    EXPECT_EQ(PickTraceArrow(s.model, CPoint(200, 200)), -1);
    ASSERT_TRUE(MakeTraceArrow(s.model, *s.model.GetMontage().m_traces[3], 10, arrow));
    EXPECT_DOUBLE_EQ(arrow.GetAngle(), std::numbers::pi / 4);
}

TEST(MontageScheme, AnArrowPointsAtItsFirstElectrodeAndIsThickWhenChosen)
{
    Scheme s;
    s.AddTrace("Right", "Left");
    CDibDC dc;
    const CRect client(0, 0, 420, 420);
    DrawMontageScheme(dc, client, s.model, MontageEditorModel::kTracesTab, {}, kStyle);
    // The head's inside shows the background.
    EXPECT_EQ(CountNear(dc, CPoint(200, 300), 2, 0xC8DCF0), 16);
    // The tip stops at Right's circle (r = 10 from its centre, 20 long head
    // strokes opening back); Left's end has no head.
    const CPoint right = s.model.GetElectrodePoint(1), left = s.model.GetElectrodePoint(0);
    const int atHead = DarkNear(dc, CPoint(right.x - 16, right.y - 1), 6);
    const int atTail = DarkNear(dc, CPoint(left.x + 16, left.y - 1), 6);
    EXPECT_GT(atHead, atTail + 10);

    CDibDC thick;
    DrawMontageScheme(thick, client, s.model, MontageEditorModel::kTracesTab, {0}, kStyle);
    CArrowShape arrow;
    ASSERT_TRUE(MakeTraceArrow(s.model, *s.model.GetMontage().m_traces[0], 20, arrow));
    const CPoint top(arrow.GetCentre().x, arrow.GetCentre().y - int(arrow.GetRadius()));
    EXPECT_GE(DarkNear(dc, top, 4), 1);
    EXPECT_GT(DarkNear(thick, top, 4), DarkNear(dc, top, 4) + 6);
}

TEST(MontageScheme, TheChosenPseudoElectrodeAndItsMembersAreHighlighted)
{
    Scheme s;
    auto* pseudo = new PseudoEl;
    pseudo->m_strName = QStringLiteral("Ears");
    pseudo->m_electrodes = QStringList{"Left", "Right"};
    s.model.GetMontage().AddPseudoEl(pseudo);
    s.model.UpdatePseudoPoints();
    CDibDC dc;
    const CRect client(0, 0, 420, 420);
    const QRgb red = 0xFF0000;
    DrawMontageScheme(dc, client, s.model, MontageEditorModel::kPseudoTab, {}, kStyle);
    EXPECT_EQ(CountNear(dc, s.model.GetPseudoPoint(0), 4, red), 0);
    DrawMontageScheme(dc, client, s.model, MontageEditorModel::kPseudoTab, {0}, kStyle);
    EXPECT_EQ(CountNear(dc, s.model.GetPseudoPoint(0), 4, red), 64);
    EXPECT_EQ(CountNear(dc, s.model.GetElectrodePoint(0), 4, red), 64);
    EXPECT_EQ(CountNear(dc, s.model.GetElectrodePoint(1), 4, red), 64);
    EXPECT_EQ(CountNear(dc, s.model.GetElectrodePoint(2), 4, red), 0);
}
