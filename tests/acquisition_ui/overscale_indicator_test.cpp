// The overscale indicator, offscreen, on a driver whose masks the test
// scripts: hidden while nothing is flagged, shown at the next poll and
// centred over the main window, hidden at the first poll that finds
// nothing; the caption and the beep every other poll; the blinking red of
// the flagged electrodes; the flags other threads read.

#include "acquisition/CVmDrv.h"
#include "acquisition/ui/COverscaleDlg.h"
#include "acquisition/ui/HeadElectrodes.h"
#include "core/drawing/CDC.h"
#include "core/settings/Profile.h"
#include "model/AppServices.h"
#include "model/CElectrode.h"
#include "tests/acquisition_ui/DriverAppServices.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <deque>

namespace {

// Steps the overscale indicator poll by poll against a driver that hands out scripted masks. A
// test fills the mask queue, calls OnTimer once for each poll and then looks at visibility,
// caption, beeps, flags or the painted picture. The fixture creates the indicator over a main
// window of known size, with five electrodes: Fp1, Fp2 and C3 have places on the head, while C4
// has no connector and Cz is of the unused type. When the queue runs dry the driver reports zeros,
// as if nothing were over scale.
class MaskDriver final : public CVmDrv
{
public:
    MaskDriver() : CVmDrv(nullptr, nullptr)
    {
        m_State.store(DRV_READY);
        const char* names[] = {"Fp1", "Fp2", "C3", "C4", "Cz"};
        for (int i = 0; i < 5; ++i) {
            auto* e = new CElectrode;
            e->m_strName = QString::fromLatin1(names[i]);
            e->m_strConnector = i == 3 ? QString() : QStringLiteral("In%1").arg(i);
            e->m_nType = i == 4 ? CElectrode::kUnusedType : 0;
            m_Hookup.Add(e);
        }
        m_Hookup.ActiveSize = 5;
        m_ActiveCount.store(5);
    }
    // The masks of the polls to come, one flag per channel; then zeros.
    std::deque<std::vector<int>> masks;
    int polls = 0;

    // Takes one mask from the queue at each call, writes it into the caller's buffer and returns
    // the OR of its flags: {0, 1, 0, 0, 0} returns 1, an empty queue 0. The buffer must hold as
    // many ints as the mask has entries, five here.
    int GetOverscaleMask(int* mask) override
    {
        ++polls;
        std::vector<int> next(5, 0);
        if (!masks.empty()) {
            next = masks.front();
            masks.pop_front();
        }
        int any = 0;
        for (size_t i = 0; i < next.size(); ++i) {
            mask[i] = next[i];
            any |= next[i];
        }
        return any;
    }
    CHookup* GetHookup() override { return &m_Hookup; }
    double GetLowCut() const override { return 0.5; }
    double GetHighCut() const override { return 35; }
    void Reconfigure() override {}
    int Stimulate(int, int, int, int) override { return 0; }
    int SetCalibrator(int, const ImpedanceValue**) override { return 0; }
    int Query(DWORD) override { return 0; }
    void SetState(int state) { m_State.store(state); }
};

class OverscaleIndicatorTest : public ::testing::Test
{
protected:
    OverscaleIndicatorTest()
    {
        main.setGeometry(50, 60, 1000, 800);
        main.show();
        app.driver = &driver;
        app.places = {{QStringLiteral("Fp1"), CPoint(30, 20)}, {QStringLiteral("Fp2"), CPoint(70, 20)},
                      {QStringLiteral("C3"), CPoint(30, 55)}};
        indicator.SetBeeper([this] { ++beeps; });
        indicator.Create();
    }

    acquisitionuitest::DriverApp app;
    MaskDriver driver;
    QWidget main;
    COverscaleDlg indicator{&main};
    int beeps = 0;
};

TEST_F(OverscaleIndicatorTest, ShowsWhileFlaggedAndHidesAtTheFirstZero)
{
    EXPECT_TRUE(indicator.IsPolling());
    EXPECT_FALSE(indicator.isVisible());
    driver.masks = {{0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 0, 0, 0}};
    indicator.OnTimer();
    EXPECT_FALSE(indicator.isVisible()) << "nothing flagged";
    indicator.OnTimer();
    ASSERT_TRUE(indicator.isVisible());
    EXPECT_NE(QApplication::activeWindow(), &indicator);
    const QRect own = indicator.frameGeometry(), over = main.frameGeometry();
    // Half the spare width goes to the left: an indicator 200 wide over a frame 1000 wide starts
    // 400 from its left edge.
    EXPECT_EQ(own.left(), over.left() + (over.width() - own.width()) / 2);
    EXPECT_EQ(own.top(), over.top() + (over.height() - own.height()) / 2);
    EXPECT_EQ(indicator.GetOverscaleFlags(), (std::vector<int>{0, 1, 0, 0, 0}));
    indicator.OnTimer();
    EXPECT_TRUE(indicator.isVisible());
    indicator.OnTimer();
    EXPECT_FALSE(indicator.isVisible()) << "the first poll without a flag";
    EXPECT_EQ(indicator.GetOverscaleFlags(), (std::vector<int>(5, 0)));

    // Nothing is asked while the device is not ready.
    driver.SetState(DRV_NO_ADC_DATA);
    // Comparing the count shows that the driver was not called at all, not just that its answer
    // was ignored.
    const int polls = driver.polls;
    indicator.OnTimer();
    EXPECT_EQ(driver.polls, polls);
    indicator.Destroy();
    EXPECT_FALSE(indicator.IsPolling());
}

TEST_F(OverscaleIndicatorTest, CaptionAndBeepEveryOtherPoll)
{
    // Both rounds use the same indicator. Six polls are an even number, so the alternation is back
    // at its start when the second round begins, and the same captions are expected.
    for (int setting : {0, 1}) {
        WriteProfileInt(QStringLiteral("Velmora"), QStringLiteral("BeepsOnOverscale"), setting);
        beeps = 0;
        QStringList captions;
        for (int i = 0; i < 6; ++i) {
            driver.masks = {{1, 0, 0, 0, 0}};
            indicator.OnTimer();
            captions << indicator.windowTitle();
        }
        EXPECT_EQ(captions, (QStringList{"", "Overscale", "", "Overscale", "", "Overscale"})) << setting;
        EXPECT_EQ(beeps, setting ? 3 : 0);
    }
}

TEST_F(OverscaleIndicatorTest, FlaggedElectrodesBlinkRed)
{
    const auto centre = [&](const QImage& picture, int i) {
        const CRect c = HeadElectrodeCircle(indicator.GetHeadFrame(), indicator.GetPlaces()[size_t(i)]);
        return FromQColor(picture.pixelColor((c.left + c.right) / 2, (c.top + c.bottom) / 2));
    };
    COLORREF first = 0;
    // Two polls are enough, as the colour changes at each one; either shade may come first, so the
    // first is remembered and the second must differ.
    for (int tick = 0; tick < 2; ++tick) {
        driver.masks = {{1, 0, 0, 1, 1}};
        indicator.OnTimer();
        ASSERT_TRUE(indicator.isVisible());
        const QImage picture = indicator.grab().toImage();
        const COLORREF flagged = centre(picture, 0);
        EXPECT_TRUE(flagged == COverscaleDlg::kBright || flagged == COverscaleDlg::kDark) << flagged;
        if (tick == 0)
            first = flagged;
        else
            EXPECT_NE(flagged, first) << "it blinks";
        EXPECT_EQ(centre(picture, 1), COverscaleDlg::kGood);
        // Channels 3 and 4 are flagged in the mask too, but the unused colour wins over the red.
        EXPECT_EQ(centre(picture, 3), COverscaleDlg::kUnused) << "no input";
        EXPECT_EQ(centre(picture, 4), COverscaleDlg::kUnused) << "a channel not in use";
    }
    // Electrodes without an entry in app.places go into a row at y = 110, 10 apart from x = 0: C4
    // comes first, then Cz.
    EXPECT_EQ(indicator.GetPlaces()[3], CPoint(0, 110));
    EXPECT_EQ(indicator.GetPlaces()[4], CPoint(10, 110));
    // The first layout made room for the row below the head.
    EXPECT_LE(HeadPlaceToClient(indicator.GetHeadFrame(), CPoint(10, 110)).y, indicator.height());
}

} // namespace
