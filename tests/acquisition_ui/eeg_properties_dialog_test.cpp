// The EEG properties dialog offscreen: the offered bandwidths and the
// stored speed, the saved schemas (selection, "(modified)" and
// "(current)", saving over one, deleting, OK and Cancel), model A's labels
// and linked LA and RA, names the store cannot keep, and the driver's
// properties command running it on the simulated HID amplifier.

#include "acquisition/ChannelDialogStrings.h"
#include "acquisition/DriverHost.h"
#include "acquisition/EegPropertiesRequest.h"
#include "acquisition/UsbDeviceContext.h"
#include "acquisition/drivers/CDrvHid4.h"
#include "acquisition/ui/CEegPropertiesDlg.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/settings/CRegistryKey.h"
#include "model/ui/CElectrodeNamesDlg.h"
#include "model/ui/CMontageNameDlg.h"
#include "model/ui/CScriptedDialogs.h"
#include "simulators/SimDeviceSet.h"
#include "simulators/SimHid4Amplifier.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Runs CEegPropertiesDlg first alone on a made-up request, then through a driver's properties
// command. The registry key holds the working schema in its own values and each saved schema as a
// subkey of saved_schemas; a test fills them, opens the dialog, clicks and reads the store again.
// Changes stay in the dialog's model until accept, and reject drops them. Nested dialogs and
// message boxes are scripted, so their answers must be queued, in the order they will appear,
// before the click that opens them.
const QString kKey = QStringLiteral("DrvTest_4");

// Four channels on a 2 x 2 grid.
EegPropertiesRequest Request(QStringList names = {QStringLiteral("Fp1"), QStringLiteral("Fp2"),
                                                  QStringLiteral("C3"), QStringLiteral("C4")},
                             bool modelA = false)
{
    EegPropertiesRequest request;
    request.key = kKey;
    request.defaultNames = names;
    // Cells fill row by row, two to a row: channel 3 goes to (1, 1), and a fifth name would start
    // a third row at (0, 2).
    for (int i = 0; i < int(names.size()); ++i)
        request.cells.push_back(CPoint(i % 2, i / 2));
    request.modelA = modelA;
    // One flag for each of the three bandwidths; the position in this array decides which one is
    // offered.
    request.offered = {true, true, true};
    return request;
}

// Stores a schema named \a name with channels \a flags under \a key.
void StoreSchema(CRegistryKey& key, const QString& name, const QString& flags, int speed = 0)
{
    key.SetString(QStringLiteral("Name"), name);
    key.SetInt(QStringLiteral("speed"), speed);
    // One character per channel in request order, 1 for ticked and 0 for not: "1101" leaves out
    // the third channel.
    key.SetString(QStringLiteral("channels"), flags);
}

void StoreSaved(const QString& name, const QString& flags)
{
    // Each key is opened below the handle of the one before, so the parents stay in scope until
    // the schema has been written.
    CRegistryKey driver(kKey);
    CRegistryKey saved(QStringLiteral("saved_schemas"), driver.GetKey());
    CRegistryKey one(name, saved.GetKey());
    StoreSchema(one, name, flags);
}

QStringList SavedInStore()
{
    CRegistryKey driver(kKey);
    CRegistryKey saved(QStringLiteral("saved_schemas"), driver.GetKey());
    QStringList names;
    // An empty name marks the end of the subkeys. The names come in the store's own order and
    // spelling, which the tests compare directly.
    for (int i = 0; !saved.EnumKey(i).isEmpty(); ++i)
        names << saved.EnumKey(i);
    return names;
}

QStringList Items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

class EegPropertiesDialogTest : public ::testing::Test
{
protected:
    // The dialog shown as the user finds it.
    CEegPropertiesDlg& Open(const EegPropertiesRequest& request = Request())
    {
        // A second Open in the same test replaces the dialog, so references and control pointers
        // taken from the former one must not be used after it.
        m_dialog = std::make_unique<CEegPropertiesDlg>(request);
        m_dialog->show();
        return *m_dialog;
    }
    // This and the other control helpers go through m_dialog, which is null until Open has run.
    QComboBox* Saved() const { return m_dialog->Control<QComboBox>(CEegPropertiesDlg::IDC_SAVED); }
    QComboBox* Bandwidth() const { return m_dialog->Control<QComboBox>(CEegPropertiesDlg::IDC_BANDWIDTH); }
    QPushButton* Button(int id) const { return m_dialog->Control<QPushButton>(id); }
    // Gives null when the channel is shown by something other than a check box, as model A does
    // for ordinary electrodes.
    QCheckBox* Box(int channel) const { return qobject_cast<QCheckBox*>(m_dialog->ChannelControl(channel)); }
    // Answers the name dialog with \a name.
    void ExpectName(const QString& name)
    {
        // The script runs later, inside the click that opens the name dialog, so the name is
        // captured by value. The cast relies on the script being tied to this dialog's IDD.
        m_dialogs.Expect(CMontageNameDlg::IDD, [name](QDialog& d) {
            auto& dialog = static_cast<CMontageNameDlg&>(d);
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Save parameters as"));
            dialog.Control<QLineEdit>(CMontageNameDlg::IDC_TEXT)->setText(name);
            dialog.accept();
        });
    }
    void ExpectNameCancelled()
    {
        m_dialogs.Expect(CMontageNameDlg::IDD, [](QDialog& d) { d.reject(); });
    }

    CScriptedPrompts m_prompts{vmtest::FailTest};
    CScriptedDialogs m_dialogs{vmtest::FailTest};
    std::unique_ptr<CEegPropertiesDlg> m_dialog;
};

} // namespace

TEST_F(EegPropertiesDialogTest, OfferedBandwidthsAndTheSpeedAsTheirPosition)
{
    {
        CRegistryKey key(kKey);
        StoreSchema(key, QStringLiteral("10-20"), QStringLiteral("1111"), 0);
    }
    EegPropertiesRequest request = Request();
    // With the first bandwidth not offered the list starts at 70 Hz, and a stored speed of 0 now
    // selects that entry.
    request.offered = {false, true, true};
    Open(request);
    EXPECT_EQ(Items(Bandwidth()), (QStringList{QStringLiteral("70 Hz"), QStringLiteral("140 Hz")}));
    EXPECT_EQ(Bandwidth()->currentIndex(), 0);
    // 140 Hz is the second entry here, so OK stores 1, although it is the third of all bandwidths.
    // The stored speed is a position in the offered list, not a fixed code.
    Bandwidth()->setCurrentIndex(1);
    // Setting the index from code does not emit activated, so the user's choice is completed by
    // hand.
    Q_EMIT Bandwidth()->activated(1);
    m_dialog->accept();
    EXPECT_EQ(CRegistryKey(kKey).GetInt(QStringLiteral("speed"), -1), 1);

    // A stored speed beyond the list shows no choice and stays as it is.
    {
        CRegistryKey key(kKey);
        // Two entries have positions 0 and 1, so 2 is the first value beyond the list. Opening and
        // accepting must not clip it to 1 or reset it to 0.
        key.SetInt(QStringLiteral("speed"), 2);
    }
    Open(request);
    EXPECT_EQ(Bandwidth()->currentIndex(), -1);
    m_dialog->accept();
    EXPECT_EQ(CRegistryKey(kKey).GetInt(QStringLiteral("speed"), -1), 2);
}

TEST_F(EegPropertiesDialogTest, EqualSavedSchemaIsSelectedAndAnyChangeAddsModified)
{
    {
        CRegistryKey key(kKey);
        // The working schema has both the name and the channels of the saved Sleep, so the dialog
        // selects that entry and adds none of its own.
        StoreSchema(key, QStringLiteral("Sleep"), QStringLiteral("1101"));
    }
    StoreSaved(QStringLiteral("Routine"), QStringLiteral("1111"));
    StoreSaved(QStringLiteral("Sleep"), QStringLiteral("1101"));
    Open();
    EXPECT_EQ(Items(Saved()), (QStringList{QStringLiteral("Routine"), QStringLiteral("Sleep")}));
    EXPECT_EQ(Saved()->currentText(), QStringLiteral("Sleep"));
    EXPECT_TRUE(Button(CEegPropertiesDlg::IDC_DELETE)->isEnabled());
    EXPECT_TRUE(Box(0)->isChecked());
    EXPECT_FALSE(Box(2)->isChecked());

    // Ticking the third channel turns 1101 into 1111. Those are the channels of Routine, yet the
    // entry shown is "Sleep (modified)": the working schema is compared with the saved one of its
    // own name.
    Box(2)->click();
    EXPECT_EQ(Items(Saved()), (QStringList{QStringLiteral("Routine"), QStringLiteral("Sleep"),
                                           QStringLiteral("Sleep (modified)")}));
    EXPECT_EQ(Saved()->currentText(), QStringLiteral("Sleep (modified)"));
    // The modified entry exists only in the dialog, so there is no saved schema for Delete to
    // remove.
    EXPECT_FALSE(Button(CEegPropertiesDlg::IDC_DELETE)->isEnabled());

    // Choosing a saved schema takes it as a whole.
    Saved()->setCurrentIndex(0);
    Q_EMIT Saved()->activated(0);
    // Back to two entries: the "(modified)" one goes as soon as the working schema equals a saved
    // one again.
    EXPECT_EQ(Saved()->count(), 2);
    EXPECT_EQ(Saved()->currentText(), QStringLiteral("Routine"));
    EXPECT_TRUE(Box(2)->isChecked());
    EXPECT_TRUE(Box(3)->isChecked());
}

TEST_F(EegPropertiesDialogTest, WorkingSchemaWithoutASavedNameIsCurrent)
{
    {
        CRegistryKey key(kKey);
        // Nothing is saved under this name, so the dialog lists the working schema itself and
        // marks it "(current)".
        StoreSchema(key, QStringLiteral("10-20"), QStringLiteral("1111"));
    }
    Open();
    EXPECT_EQ(Items(Saved()), QStringList{QStringLiteral("10-20 (current)")});
    EXPECT_FALSE(Button(CEegPropertiesDlg::IDC_DELETE)->isEnabled());
}

TEST_F(EegPropertiesDialogTest, SavingOverTheCurrentNameIsSilentOverAnotherAsksFirst)
{
    {
        CRegistryKey key(kKey);
        StoreSchema(key, QStringLiteral("Sleep"), QStringLiteral("1111"));
    }
    StoreSaved(QStringLiteral("Routine"), QStringLiteral("1000"));
    StoreSaved(QStringLiteral("Sleep"), QStringLiteral("1111"));
    Open();
    // Unticks the second channel, giving 1011. No later step touches a box, so this is also what
    // OK stores at the end.
    Box(1)->click();
    // Only a name is queued and no message box, since saving under the working schema's own name
    // asks nothing.
    ExpectName(QStringLiteral("Sleep"));
    Button(CEegPropertiesDlg::IDC_SAVE)->click();
    EXPECT_TRUE(m_dialogs.AllRun());
    EXPECT_EQ(Items(Saved()), (QStringList{QStringLiteral("Routine"), QStringLiteral("Sleep")}));
    EXPECT_EQ(Saved()->currentText(), QStringLiteral("Sleep"));

    // Another existing name: the question; Cancel asks for a name again.
    ExpectName(QStringLiteral("Routine"));
    m_prompts.ExpectMessageBox(QStringLiteral("Parameters with such a name already exits"), IDCANCEL);
    // One click uses all four answers: the name, Cancel, the second name, OK. The new spelling
    // replaces Routine in place, so the list keeps two entries.
    ExpectName(QStringLiteral("routine")); // the store's names ignore case
    m_prompts.ExpectMessageBox(QStringLiteral("Parameters with such a name already exits"), IDOK);
    Button(CEegPropertiesDlg::IDC_SAVE)->click();
    EXPECT_TRUE(m_dialogs.AllRun());
    EXPECT_TRUE(m_prompts.AllAnswered());
    EXPECT_EQ(Items(Saved()), (QStringList{QStringLiteral("routine"), QStringLiteral("Sleep")}));
    EXPECT_EQ(Saved()->currentText(), QStringLiteral("routine"));

    // A new name is appended; nothing reaches the store before OK.
    ExpectName(QStringLiteral("Third"));
    Button(CEegPropertiesDlg::IDC_SAVE)->click();
    EXPECT_EQ(Saved()->count(), 3);
    // The store still has the old spelling "Routine", although the list already shows "routine":
    // replacing and adding have both stayed in the dialog.
    EXPECT_EQ(SavedInStore(), (QStringList{QStringLiteral("Routine"), QStringLiteral("Sleep")}));
    m_dialog->accept();
    EXPECT_EQ(SavedInStore(),
              (QStringList{QStringLiteral("routine"), QStringLiteral("Sleep"), QStringLiteral("Third")}));
    CRegistryKey driver(kKey);
    // The schema saved last is the working one, so accept writes its name and channels into the
    // driver's key beside the saved schemas.
    EXPECT_EQ(driver.GetString(QStringLiteral("Name")), QStringLiteral("Third"));
    EXPECT_EQ(driver.GetString(QStringLiteral("channels")), QStringLiteral("1011"));
}

TEST_F(EegPropertiesDialogTest, DeleteThenOkRemovesFromTheStoreCancelKeepsEverything)
{
    {
        CRegistryKey key(kKey);
        StoreSchema(key, QStringLiteral("Sleep"), QStringLiteral("1111"));
    }
    StoreSaved(QStringLiteral("Routine"), QStringLiteral("1000"));
    StoreSaved(QStringLiteral("Sleep"), QStringLiteral("1111"));
    // Cancel goes first because it must leave the store untouched for the OK round. The other way
    // round, Sleep would be gone and the second round could not start from the same state.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        Open();
        ASSERT_EQ(Saved()->currentText(), QStringLiteral("Sleep"));
        Button(CEegPropertiesDlg::IDC_DELETE)->click();
        // Deleting removes the saved entry but not the working schema, which stays selected as
        // "(current)" since no saved schema has its name any more.
        EXPECT_EQ(Items(Saved()), (QStringList{QStringLiteral("Routine"), QStringLiteral("Sleep (current)")}));
        // An extra change, 1111 to 0111, shows that OK stores the channels along with the deletion
        // and that Cancel drops both.
        Box(0)->click();
        if (ok)
            m_dialog->accept();
        else
            m_dialog->reject();
        CRegistryKey driver(kKey);
        EXPECT_EQ(driver.GetString(QStringLiteral("channels")), ok ? QStringLiteral("0111") : QStringLiteral("1111"));
        EXPECT_EQ(SavedInStore(), ok ? QStringList{QStringLiteral("Routine")}
                                     : (QStringList{QStringLiteral("Routine"), QStringLiteral("Sleep")}));
    }
}

TEST_F(EegPropertiesDialogTest, NameWithABackslashIsRefusedWhereItIsTyped)
{
    Open();
    // A backslash separates registry keys, so it cannot be part of a subkey's name. The tab stands
    // for control characters and gets the same message.
    for (const QString& bad : {QStringLiteral("a\\b"), QStringLiteral("tab\there")}) {
        SCOPED_TRACE(bad.toStdString());
        ExpectName(bad);
        m_prompts.ExpectMessageBox(QStringLiteral("cannot contain \"\\\""), IDOK);
        // After the refusal the name dialog opens again, so it needs an answer of its own;
        // cancelling it ends the Save click.
        ExpectNameCancelled();
        Button(CEegPropertiesDlg::IDC_SAVE)->click();
        EXPECT_TRUE(m_dialogs.AllRun());
        EXPECT_TRUE(m_prompts.AllAnswered());
        // The one entry is the working schema the dialog opened with; the refused name has added
        // nothing.
        EXPECT_EQ(Saved()->count(), 1);
    }
    // A valid name after two refusals is still taken, and the store then holds that name alone.
    ExpectName(QStringLiteral("Kept"));
    Button(CEegPropertiesDlg::IDC_SAVE)->click();
    m_dialog->accept();
    EXPECT_EQ(SavedInStore(), QStringList{QStringLiteral("Kept")});
}

TEST_F(EegPropertiesDialogTest, ModelAShowsLabelsAndLinksLaWithRa)
{
    {
        CRegistryKey key(kKey);
        StoreSchema(key, QStringLiteral("10-20"), QStringLiteral("11111"));
    }
    Open(Request({QStringLiteral("Fp1"), QStringLiteral("LA"), QStringLiteral("C3"), QStringLiteral("RA"),
                  QStringLiteral("ECG")},
                 true));
    // On model A an ordinary electrode is a plain label and cannot be switched off. Only LA, RA
    // and ECG are checked here as boxes, with "++" after their names.
    EXPECT_NE(qobject_cast<QLabel*>(m_dialog->ChannelControl(0)), nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(m_dialog->ChannelControl(0))->text(), QStringLiteral("Fp1"));
    ASSERT_NE(Box(1), nullptr);
    EXPECT_EQ(Box(1)->text(), QStringLiteral("LA++"));
    EXPECT_EQ(Box(4)->text(), QStringLiteral("ECG++"));
    // Either box of the pair moves both: unticking LA unticks RA, and ticking RA brings LA back.
    // The flags are then 11111 again, and the ECG click alone makes them 11110.
    Box(1)->click();
    EXPECT_FALSE(Box(3)->isChecked());
    Box(3)->click();
    EXPECT_TRUE(Box(1)->isChecked());
    Box(4)->click(); // ECG alone
    EXPECT_TRUE(Box(1)->isChecked());
    m_dialog->accept();
    EXPECT_EQ(CRegistryKey(kKey).GetString(QStringLiteral("channels")), QStringLiteral("11110"));

    // The electrode names: LA and RA are protected on model A.
    m_dialogs.Expect(CElectrodeNamesDlg::IDD, [](QDialog& d) {
        auto& names = static_cast<CElectrodeNamesDlg&>(d);
        EXPECT_FALSE(names.GetEdit(1)->isEnabled());
        EXPECT_TRUE(names.GetEdit(4)->isEnabled());
        // Edit 4 belongs to ECG, the fifth name of the request; edits follow the channel order.
        names.GetEdit(4)->setText(QStringLiteral("EKG"));
        names.accept();
    });
    Open(Request({QStringLiteral("Fp1"), QStringLiteral("LA"), QStringLiteral("C3"), QStringLiteral("RA"),
                  QStringLiteral("ECG")},
                 true));
    Button(CEegPropertiesDlg::IDC_ELECTRODE_NAMES)->click();
    EXPECT_TRUE(m_dialogs.AllRun());
    // Read from the dialog's model, not from the store: the new name is taken into the working
    // schema when the names dialog is accepted, while this dialog itself is still open.
    EXPECT_EQ(m_dialog->Model().Working().m_names[4], QStringLiteral("EKG"));
}

namespace {

// Runs the real dialog, as the workstation's host does.
class PropertiesHost final : public DriverHost
{
public:
    void Post(UINT, WPARAM, LPARAM) override {}
    // The driver has no reason to notify in this test, so a text from it counts as a failure.
    void Notify(const QString& text) override { ADD_FAILURE() << text.toStdString(); }
    bool EditEegProperties(const EegPropertiesRequest& request) override
    {
        // A copy is kept because the test looks at the request after EditProperties has returned.
        lastRequest = request;
        CEegPropertiesDlg dialog(request);
        // DoModal blocks until a script ends the dialog. The result tells the driver whether to
        // rebuild its chain: true only for OK.
        return dialog.DoModal() == IDOK;
    }
    EegPropertiesRequest lastRequest;
};

} // namespace

TEST(EegPropertiesOnTheDriver, UntickedAndRenamedChannelsAreWhatTheChainCarries)
{
    // The key the driver is expected to build for 25 channels; the request it sends is checked
    // against it below.
    const QString key = QStringLiteral("DrvHid4_25");
    auto amp = std::make_shared<SimHid4Amplifier>(25);
    SimDeviceSet set;
    const QString path = set.Plug(amp);
    UsbDeviceContext context;
    context.SetOpener(set.Opener());
    ManualDrvClock clock;
    PropertiesHost host;
    CDrvHid4* driver = CDrvHid4::Create(path, &host, &context, &clock, false);
    ASSERT_TRUE(driver->IsAmplifierOpen());
    const auto state = [&] { return driver->GetStatus() & 0x0F; };
    const auto ready = [&] {
        // Bringing the driver up takes two stages. Until DRV_EEPROM_READ it is stepped before the
        // amplifier's turn; after that 20 frames are emitted ahead of each pass until it is ready.
        // The comparison uses the numeric order of the states, and both loops are bounded so a
        // stuck driver fails the test.
        for (int i = 0; i < 200 && state() < DRV_EEPROM_READ; ++i) {
            driver->Pass();
            amp->EmitFrames(0);
        }
        for (int i = 0; i < 400 && state() != DRV_READY; ++i) {
            amp->EmitFrames(20);
            driver->Pass();
        }
        return state() == DRV_READY;
    };
    ASSERT_TRUE(ready());
    // Taken before the dialog runs, so the effect of one unticked channel can be checked without
    // knowing the total.
    const int before = driver->GetActiveCount();

    CScriptedPrompts prompts(vmtest::FailTest);
    CScriptedDialogs dialogs(vmtest::FailTest);
    // The properties dialog's script clicks Electrode names and Save, and each click runs a nested
    // dialog before it returns. The three scripts are therefore queued in the order of opening:
    // properties, names, then the schema name.
    dialogs.Expect(CEegPropertiesDlg::IDD, [](QDialog& d) {
        auto& dialog = static_cast<CEegPropertiesDlg&>(d);
        // The position is looked up by name, so the test does not depend on where the driver
        // places T5 among its channels.
        const int t5 = int(dialog.Model().Request().defaultNames.indexOf(QStringLiteral("T5")));
        auto* box = qobject_cast<QCheckBox*>(dialog.ChannelControl(t5));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isChecked());
        box->click();
        dialog.Control<QPushButton>(CEegPropertiesDlg::IDC_ELECTRODE_NAMES)->click();
        dialog.Control<QPushButton>(CEegPropertiesDlg::IDC_SAVE)->click();
        dialog.accept();
    });
    dialogs.Expect(CElectrodeNamesDlg::IDD, [](QDialog& d) {
        auto& names = static_cast<CElectrodeNamesDlg&>(d);
        names.GetEdit(int(names.m_names.indexOf(QStringLiteral("C3"))))->setText(QStringLiteral("Front"));
        names.accept();
    });
    dialogs.Expect(CMontageNameDlg::IDD, [](QDialog& d) {
        // Names the schema that Save adds; it reaches the registry only when the outer dialog is
        // accepted.
        static_cast<CMontageNameDlg&>(d).Control<QLineEdit>(CMontageNameDlg::IDC_TEXT)->setText(
            QStringLiteral("Short"));
        d.accept();
    });
    // Returns only when the three scripted dialogs have closed; nothing has stepped the driver in
    // the meantime.
    driver->EditProperties();
    EXPECT_TRUE(dialogs.AllRun());
    EXPECT_EQ(host.lastRequest.key, key);
    EXPECT_EQ(host.lastRequest.ChannelCount(), 25);
    EXPECT_EQ(host.lastRequest.offered, (std::array<bool, 3>{true, true, false}));

    // The worker rebuilds the chain from what OK stored.
    EXPECT_EQ(driver->GetStatus() & 0x0F, DRV_RECONFIGURE);
    ASSERT_TRUE(ready());
    EXPECT_EQ(driver->GetActiveCount(), before - 1);
    const CHookup* hookup = driver->GetHookup();
    QStringList connectors;
    for (int i = 0; i < hookup->ActiveSize; ++i) {
        // m_strConnector keeps the default electrode name while m_strName carries the new one, so
        // the renamed channel is still found as C3 and is called Front.
        connectors << hookup->GetAt(i)->m_strConnector;
        if (connectors.back() == QStringLiteral("C3")) {
            EXPECT_EQ(hookup->GetAt(i)->m_strName, QStringLiteral("Front"));
        }
    }
    // Also guards the loop above: without a C3 in the hookup, its check of the new name would be
    // skipped unnoticed.
    EXPECT_TRUE(connectors.contains(QStringLiteral("C3")));
    EXPECT_FALSE(connectors.contains(QStringLiteral("T5")));
    CRegistryKey driverKey(key);
    CRegistryKey saved(QStringLiteral("saved_schemas"), driverKey.GetKey());
    EXPECT_EQ(saved.EnumKey(0), QStringLiteral("Short"));

    // Cancel changes nothing and leaves the chain alone.
    const QString stored = CRegistryKey(key).GetString(QStringLiteral("channels"));
    // The stored flags follow the order of defaultNames, so the character at T5's position must be
    // 0.
    EXPECT_EQ(stored.at(host.lastRequest.defaultNames.indexOf(QStringLiteral("T5"))), u'0');
    dialogs.Expect(CEegPropertiesDlg::IDD, [](QDialog& d) {
        auto& dialog = static_cast<CEegPropertiesDlg&>(d);
        // T3 is unticked first so that Cancel has a real change to discard; rejecting an untouched
        // dialog would prove nothing.
        qobject_cast<QCheckBox*>(dialog.ChannelControl(dialog.Model().Request().defaultNames.indexOf(
                                     QStringLiteral("T3"))))
            ->click();
        d.reject();
    });
    driver->EditProperties();
    // Still DRV_READY, where the accepted dialog had left DRV_RECONFIGURE: a cancelled dialog asks
    // for no rebuild.
    EXPECT_EQ(driver->GetStatus() & 0x0F, DRV_READY);
    EXPECT_EQ(CRegistryKey(key).GetString(QStringLiteral("channels")), stored);
    // Released here by hand, while the host, clock and context it was created with are still in
    // scope.
    driver->Release();
}
