// Channel schemas in the settings store: the default, save and reload, and
// the "channels" value.

#include "acquisition/CVmDrv.h"
#include "acquisition/drivers/CDrvGenerator.h"
#include "core/settings/CRegistryKey.h"

#include <gtest/gtest.h>

namespace {

const QString kSchemaKey = QStringLiteral("DrvTest4");

// Channels with just their names set; the other fields keep their defaults.
std::vector<CDrvChannel> Channels(std::initializer_list<const char*> names)
{
    std::vector<CDrvChannel> channels;
    for (const char* name : names) {
        channels.emplace_back();
        channels.back().name = QString::fromLatin1(name);
    }
    return channels;
}

class ChannelSchemaTest : public ::testing::Test
{
protected:
    // Runs before each test, so what an earlier test or run left under the key cannot pass for
    // stored values.
    void SetUp() override { CRegistryKey(QString()).DeleteTree(kSchemaKey); }
};

// Loading from an empty key both fills the schema and writes it back. Fp1 and A1 come out active,
// X1 and Xtra not, which is stored as "1010".
TEST_F(ChannelSchemaTest, AnEmptyKeyGetsTheDefaultWhichIsSavedInOrder)
{
    CChannelSchema schema;
    CVmDrv::LoadSchema(kSchemaKey, Channels({"Fp1", "X1", "A1", "Xtra"}), schema);
    EXPECT_EQ(schema.m_strName, QStringLiteral("10-20"));
    EXPECT_EQ(schema.m_nSpeed, 0);
    EXPECT_EQ(schema.m_names, (QStringList{"Fp1", "X1", "A1", "Xtra"}));
    EXPECT_EQ(schema.m_active, (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(schema.m_montage.m_strName, QStringLiteral("mono"));
    // Fatal on failure, since the next line uses trace 0.
    ASSERT_EQ(schema.m_montage.GetTraceCount(), 1); // Fp1-A1
    EXPECT_EQ(schema.m_montage.TraceAt(0)->m_strFirst, QStringLiteral("Fp1"));

    CRegistryKey key(kSchemaKey);
    QStringList values;
    for (int i = 0; i < key.GetValueCount(); ++i)
        values << key.EnumValue(i);
    // Compares the order too, so a change in the order of writing fails here even when the values
    // are right.
    EXPECT_EQ(values, (QStringList{"Name", "default_montage", "default_montage_name", "speed",
                                   "name000", "name001", "name002", "name003", "channels"}));
    EXPECT_EQ(key.GetString(QStringLiteral("channels")), QStringLiteral("1010"));
    // The fallback of -1 tells a stored 0 from a missing value.
    EXPECT_EQ(key.GetInt(QStringLiteral("speed"), -1), 0);

    // Loads with other names but the same count: equality shows that the stored names win over
    // those passed in and that the default is not made again.
    CChannelSchema reloaded;
    CVmDrv::LoadSchema(kSchemaKey, Channels({"a", "b", "c", "d"}), reloaded);
    EXPECT_TRUE(reloaded.IsEqual(schema));
}

TEST_F(ChannelSchemaTest, TheDemoDefault)
{
    CChannelSchema schema;
    CVmDrv::LoadSchema(kSchemaKey, CDrvGenerator::MakeChannels(), schema);
    ASSERT_EQ(schema.GetChannelCount(), 25);
    int active = 0;
    for (int i = 0; i < 25; ++i)
        active += schema.IsActive(i);
    // The stored string below has its zeros at places 1, 2, 22 and 23, and 25 - 4 = 21.
    EXPECT_EQ(active, 21); // all but X1..X4
    EXPECT_EQ(CRegistryKey(kSchemaKey).GetString(QStringLiteral("channels")),
              QStringLiteral("1001111111111111111111001"));
}

TEST_F(ChannelSchemaTest, StoredValuesAndTheirDefaults)
{
    struct Case {
        const char* channels; // null: no such value
        std::vector<int> active;
    };
    // In "01x1" the places give 0, 1 and, for the x, 0; the fourth character has no channel and is
    // ignored.
    const Case cases[] = {
        {nullptr, {1, 1, 1}},      // missing: all active
        {"1", {1, 0, 0}},          // short: the rest inactive
        {"01x1", {0, 1, 0}},       // anything but '1' is inactive
        {"", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // SetUp runs once for the whole test, so each case must clear the values of the one
        // before.
        CRegistryKey(QString()).DeleteTree(kSchemaKey);
        CRegistryKey key(kSchemaKey);
        // Speed and one name are written in each case, so the key is not empty and the default
        // schema stays out of play even without "channels". Only name001 is stored, so channels 0
        // and 2 keep the names passed in.
        key.SetInt(QStringLiteral("speed"), 1);
        key.SetString(QStringLiteral("name001"), QStringLiteral("Cz"));
        if (c.channels)
            key.SetString(QStringLiteral("channels"), QString::fromLatin1(c.channels));
        CChannelSchema schema;
        CVmDrv::LoadSchema(kSchemaKey, Channels({"A", "B", "C"}), schema);
        EXPECT_EQ(schema.m_active, c.active) << (c.channels ? c.channels : "(none)");
        EXPECT_EQ(schema.m_strName, QString()); // the key has values, so no default name
        EXPECT_EQ(schema.m_nSpeed, 1);
        EXPECT_EQ(schema.m_names, (QStringList{"A", "Cz", "C"}));
    }
}

TEST_F(ChannelSchemaTest, EqualityCoversEveryPart)
{
    CChannelSchema base;
    CVmDrv::LoadSchema(kSchemaKey, Channels({"Fp1", "A1"}), base);
    // Each entry changes one part to a value the base does not have: speed goes from 0 to 2, and
    // channel 0, Fp1, is active by default. The default montage has the trace Fp1-A1, so removing
    // all traces makes a difference.
    const std::function<void(CChannelSchema&)> changes[] = {
        [](CChannelSchema& s) { s.m_strName += QLatin1Char('x'); },
        [](CChannelSchema& s) { s.m_nSpeed = 2; },
        [](CChannelSchema& s) { s.m_names[1] = QStringLiteral("A2"); },
        [](CChannelSchema& s) { s.SetActive(0, false); },
        [](CChannelSchema& s) { s.m_montage.m_strName = QStringLiteral("other"); },
        [](CChannelSchema& s) { s.m_montage.RemoveAll(); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        CChannelSchema changed;
        changed.Copy(base);
        // Checked before the change, so that the inequality below can come only from that one
        // change and not from an incomplete copy.
        EXPECT_TRUE(changed.IsEqual(base));
        changes[i](changed);
        EXPECT_FALSE(changed.IsEqual(base)) << "change " << i;
    }
}

} // namespace
