// The event templates' rules: a row's text, the hyperventilation key that
// follows the name "HV", where a dragged template lands, and templates whose
// label or key held a line break surviving a restart as they were.

#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "model/CVmEvent.h"
#include "shell/CAppSettings.h"
#include "shell/EventTemplates.h"

#include <gtest/gtest.h>

namespace {

// The key text is kept in m_strSpare, and an empty one means that the template has no key.
CRefPtr<CVmEvent> Template(const QString& label, const QString& key = {})
{
    CRefPtr<CVmEvent> t(new CVmEvent);
    t->m_strLabel = label;
    t->m_strSpare = key;
    return t;
}

// Joined into one string, a whole order can be compared at once, as in "b,c,d,a".
QString Labels(const std::vector<CRefPtr<CVmEvent>>& templates)
{
    QStringList labels;
    for (const auto& t : templates)
        labels << t->m_strLabel;
    return labels.join(u',');
}

} // namespace

TEST(EventTemplates, RenamingToAndFromHvSetsAndClearsTheKey)
{
    struct Case {
        const char* before;
        const char* key;
        const char* text;
        bool changed;
        const char* row;
    };
    // The flag is Rename's answer, not whether the text differs: HV renamed to HV still gives
    // true. Leaving the name HV drops its key, while F5 on another name survives. An empty text is
    // refused and the row stays as it was. A line break in the new text becomes a space.
    const Case cases[] = {
        {"Spike", "", "HV", true, "HV (Ctrl + H)"},
        {"HV", "Ctrl + H", "Spike", true, "Spike"},
        {"Spike", "F5", "Sharp wave", true, "Sharp wave (F5)"},
        {"HV", "Ctrl + H", "HV", true, "HV (Ctrl + H)"},
        {"Spike", "F5", "", false, "Spike (F5)"},
        {"Spike", "", "Eyes\nclosed", true, "Eyes closed"},
    };
    for (const Case& c : cases) {
        CRefPtr<CVmEvent> t = Template(QString::fromUtf8(c.before), QString::fromUtf8(c.key));
        EXPECT_EQ(EventTemplates::Rename(*t, QString::fromUtf8(c.text), QStringLiteral("HV"), QStringLiteral("Ctrl + H")),
                  c.changed)
            << c.text;
        EXPECT_EQ(EventTemplates::RowText(*t), QString::fromUtf8(c.row)) << c.text;
    }
}

// The target counts rows as they stand before the move. Taking the source out shifts the rows
// below it up by one, so a move downwards lands at target - 1: from 0 to 2 lands at 1.
TEST(EventTemplates, ADraggedTemplateLandsBeforeTheTargetRow)
{
    struct Case {
        int source;
        int target;
        int landed;
        const char* order;
    };
    // With four rows a source runs from 0 to 3 and a target from 0 to 4, where 4 means behind the
    // last. The last two cases lie just outside, give -1 and leave the order alone.
    const Case cases[] = {
        {0, 4, 3, "b,c,d,a"}, // below the last row: to the end
        {1, 1, 1, "a,b,c,d"}, // onto its own place
        {1, 2, 1, "a,b,c,d"}, // just after itself
        {3, 0, 0, "d,a,b,c"},
        {0, 2, 1, "b,a,c,d"},
        {4, 0, -1, "a,b,c,d"},
        {0, 5, -1, "a,b,c,d"},
    };
    for (const Case& c : cases) {
        // Move changes the vector in place, so each case starts from a new one.
        std::vector<CRefPtr<CVmEvent>> templates = {Template("a"), Template("b"), Template("c"), Template("d")};
        EXPECT_EQ(EventTemplates::Move(templates, c.source, c.target), c.landed) << c.source << "->" << c.target;
        EXPECT_EQ(Labels(templates), QLatin1String(c.order)) << c.source << "->" << c.target;
    }
}

TEST(EventTemplates, LineBreaksNeverSplitATemplateAtTheNextStart)
{
    CAppSettings settings;
    // Breaks are placed in both a label and a key, in the first template, so that a split would
    // push the two behind it out of place.
    settings.m_EventTemplates = {Template("Eyes\nopen", "Ctrl +\r\nO"), Template("HV", "Ctrl + H"), Template("Last")};
    settings.SaveEventTemplates();
    // A second settings object knows only what was stored, as after a restart.
    CAppSettings again;
    again.LoadEventTemplates();
    ASSERT_EQ(again.m_EventTemplates.size(), 3u);
    EXPECT_EQ(again.m_EventTemplates[0]->m_strLabel, QStringLiteral("Eyes open"));
    // Carriage return and line feed are replaced one by one, hence two spaces.
    EXPECT_EQ(again.m_EventTemplates[0]->m_strSpare, QStringLiteral("Ctrl +  O"));
    EXPECT_EQ(again.m_EventTemplates[1]->m_strSpare, QStringLiteral("Ctrl + H"));
    EXPECT_EQ(again.m_EventTemplates[2]->m_strLabel, QStringLiteral("Last"));
    // The stored list outlives the test and would be loaded by whatever reads the templates next.
    RegistryStore::Instance().DeleteKey(GetApplicationKey(), QStringLiteral("EventTemplatesList"));
}
