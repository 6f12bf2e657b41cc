// The main window's tool-bar combos as the active view drives them: what a
// typed or chosen text applies, what the refresh shows and when it keeps
// its hands off, and the montage list.

#include "core/messages/CCmdUI.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "core/text/TextFormat.h"
#include "display/ui/CVmView.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/model/MontageTestSupport.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace displaytest;

namespace {

class ViewToolbarCombosTest : public ::testing::Test, public PaneFixture
{
protected:
    void SetUp() override
    {
        AddChunk(1000, 2, 500, [](int, std::int64_t) { return 0.0; });
        AddMonopolarMontage(2);
        for (UINT id : {ID_COMBO_SPEED, ID_COMBO_SENSITIVITY, ID_COMBO_LOWPASS, ID_COMBO_HIGHPASS, ID_COMBO_MONTAGE}) {
            auto* combo = new QComboBox(&window);
            combo->setEditable(id != ID_COMBO_MONTAGE);
            services.combos[id] = combo;
        }
        view = std::make_unique<CVmView>(&doc);
        view->resize(800, 400);
        view->GetMontageLibrary().SetExchangeFolder(folder);
        view->OnInitialUpdate();
        view->RecalcLayout();
    }
    QComboBox* Combo(UINT id) { return services.combos[id]; }
    // Types \a text and leaves the combo: the view applies it.
    void Apply(UINT id, const QString& text)
    {
        Combo(id)->setEditText(text);
        view->OnCommand(id);
    }
    // The update pass; true when the combo is enabled.
    bool Refresh(UINT id)
    {
        CCmdUI ui(id);
        view->OnUpdateCommand(id, ui);
        return ui.Enabled().value_or(false);
    }

    storagetest::FakeApp app;
    montagetest::ScopedMontageLibrary library;
    CScriptedPrompts prompts{vmtest::FailTest};
    QWidget window;
    std::unique_ptr<CVmView> view;
};

} // namespace

TEST_F(ViewToolbarCombosTest, TypedTextsApplyTheirLeadingNumber)
{
    struct Case {
        UINT id;
        const char* text;
        double expected; // what the view holds after it
        const char* shown; // the combo after the refresh
    };
    const double sensitivity = view->GetSensitivity();
    const Case cases[] = {
        {ID_COMBO_SPEED, "45", 45, "45 mm"},
        {ID_COMBO_SPEED, "5", 10, "10 mm"},      // the lowest outside master mode
        {ID_COMBO_SPEED, "  30 mm", 30, "30 mm"},
        {ID_COMBO_SPEED, "60.9", 60, "60 mm"},   // truncated
        {ID_COMBO_SPEED, "abc", 60, "60 mm"},    // no number: refused
        {ID_COMBO_SPEED, "0", 10, "10 mm"},
        {ID_COMBO_SENSITIVITY, "5 uV", 5, "5 uV"},
        {ID_COMBO_SENSITIVITY, "7.5", 7.5, "7.5 uV"},
        {ID_COMBO_SENSITIVITY, "2.5e1", 25, "25 uV"},
        {ID_COMBO_SENSITIVITY, "abc", 25, "25 uV"},
        {ID_COMBO_SENSITIVITY, "0", 25, "25 uV"}, // refused, as below 0
        {ID_COMBO_SENSITIVITY, "-3", 25, "25 uV"},
        {ID_COMBO_HIGHPASS, "0.5 Hz", 0.5, "0.5 Hz"},
        {ID_COMBO_LOWPASS, "35Hz", 35, "35 Hz"},
        {ID_COMBO_LOWPASS, "abc", 35, "35 Hz"},
        {ID_COMBO_LOWPASS, "0", 0, "175 Hz"},    // the highest: ceil(0.35 x 500)
    };
    EXPECT_NE(sensitivity, 25.0);
    for (const Case& c : cases) {
        Apply(c.id, QString::fromUtf8(c.text));
        const double value = c.id == ID_COMBO_SPEED         ? view->GetPaperSpeed()
                             : c.id == ID_COMBO_SENSITIVITY ? view->GetSensitivity()
                             : c.id == ID_COMBO_LOWPASS     ? view->GetDisplay().m_dLowPass
                                                            : view->GetHighPass();
        EXPECT_DOUBLE_EQ(value, c.expected) << c.text;
        EXPECT_TRUE(Refresh(c.id));
        EXPECT_EQ(Combo(c.id)->currentText(), QString::fromUtf8(c.shown)) << c.text;
    }
    // The setting reached the record as well.
    EXPECT_EQ(doc.m_nSpeed, 10);
    EXPECT_EQ(doc.m_dYScale, 25.0);
}

TEST_F(ViewToolbarCombosTest, TheRefreshLeavesAComboBeingTypedInAlone)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QComboBox* speed = Combo(ID_COMBO_SPEED);
    speed->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return speed->lineEdit()->hasFocus() || speed->hasFocus(); }));
    speed->setEditText(QStringLiteral("12"));
    view->SetPaperSpeed(60, 0);
    Refresh(ID_COMBO_SPEED);
    EXPECT_EQ(speed->currentText(), QStringLiteral("12"));
    // The others show the view's values meanwhile.
    Refresh(ID_COMBO_SENSITIVITY);
    EXPECT_EQ(Combo(ID_COMBO_SENSITIVITY)->currentText(), FormatValueUnit(view->GetSensitivity(), QStringLiteral("uV")));
    // Left for another control: applied there, the focus stays where it
    // went, and the next refresh shows the value.
    Combo(ID_COMBO_HIGHPASS)->setFocus();
    view->OnCommand(ID_COMBO_SPEED);
    EXPECT_EQ(view->GetPaperSpeed(), 12);
    EXPECT_TRUE(Combo(ID_COMBO_HIGHPASS)->hasFocus() || Combo(ID_COMBO_HIGHPASS)->lineEdit()->hasFocus());
    Refresh(ID_COMBO_SPEED);
    EXPECT_EQ(speed->currentText(), QStringLiteral("12 mm"));
}

TEST_F(ViewToolbarCombosTest, AMontageChosenIsCurrentAtOnce)
{
    ASSERT_TRUE(view->OnCommand(ID_MONTAGE_SAVE));
    ASSERT_TRUE(view->OnCommand(ID_MONTAGE_COPY));
    QComboBox* combo = Combo(ID_COMBO_MONTAGE);
    // The first refresh fills the list, the next one selects the current.
    EXPECT_TRUE(Refresh(ID_COMBO_MONTAGE));
    Refresh(ID_COMBO_MONTAGE);
    // The library's "mono", the record's own (named apart) and the copy.
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Copy of mono 1"));
    EXPECT_FALSE(view->m_bUpdateMontageCombo);

    combo->setCurrentIndex(0);
    view->OnCommand(ID_COMBO_MONTAGE);
    EXPECT_EQ(view->GetCurrentMontage()->m_strName, QStringLiteral("mono"));
    // A change made elsewhere shows at the next refresh.
    view->OnCommand(ID_PREV_MONTAGE);
    EXPECT_EQ(view->GetCurrentMontage()->m_strName, QStringLiteral("Copy of mono 1"));
    Refresh(ID_COMBO_MONTAGE);
    Refresh(ID_COMBO_MONTAGE);
    EXPECT_EQ(combo->currentText(), view->GetCurrentMontage()->m_strName);
}
