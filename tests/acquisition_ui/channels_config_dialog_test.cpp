// The model A amplifier's channels dialog, offscreen, on the driver
// stepped against the simulated amplifier: the column paste, what reading
// the edits holds and refuses, the series and the channel counts, ".rom"
// files, writing into the amplifier and reading back, the timer and the
// buttons that do nothing.

#include "acquisition/DriverHost.h"
#include "acquisition/UsbDeviceContext.h"
#include "acquisition/drivers/CDrvHidA2.h"
#include "acquisition/ui/CChannelsConfigDlg.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/settings/CRegistryKey.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"
#include "simulators/SimDeviceSet.h"
#include "simulators/SimModelAAmplifier.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the channels dialog against a real CDrvHidA2 whose device, clock and prompts are simulated.
// The driver asks the host for its dialog, and the dialog moves values between its edits and the
// driver's record: ShowRecord fills the edits and ReadRecord parses them back. Nothing advances by
// itself, so the tests call Pass to step the driver and the amplifier and to deliver Qt events. A
// prompt has to be queued before the click that raises it, because the click returns only after
// the prompt was answered.
class ChannelsDialogHost final : public DriverHost
{
public:
    void Post(UINT, WPARAM, LPARAM) override {}
    void Notify(const QString& text) override { notices << text; }
    CDrvConfigDialog* CreateChannelsConfigDialog(CDrvHidA2& driver) override
    {
        return CChannelsConfigDlg::Open(driver, nullptr);
    }
    QStringList notices;
};

class ChannelsConfigDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_amp = std::make_shared<SimModelAAmplifier>(2, 20, false);
        // Plug yields the path from which both the device instance and the driver are made. The
        // context needs its opener and instance before Create, since the amplifier must already be
        // open when Create returns.
        const QString path = m_set.Plug(m_amp);
        m_context.SetOpener(m_set.Opener());
        m_context.SetDeviceInstance(m_set.Instance(path));
        m_driver = CDrvHidA2::Create(path, &m_host, &m_context, &m_clock, false);
        ASSERT_TRUE(m_driver->IsAmplifierOpen());
    }
    void TearDown() override
    {
        // Release comes while the host, context and clock members still exist. Deferred deletes
        // are then flushed by hand, because no event loop runs between tests and a leftover dialog
        // could turn up among the next test's top level widgets. The clipboard is shared by the
        // whole process, so pasted text is removed too.
        m_driver->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QGuiApplication::clipboard()->clear();
    }
    // The low four bits of the status hold the state; the mask drops the remaining bits so that
    // the result compares with the DRV_ constants.
    int State() const { return m_driver->GetStatus() & 0x0F; }
    void Pass()
    {
        // The driver is stepped first, so requests it makes in this pass can be served by the
        // amplifier straight after. Events come last, which lets the open dialog see the outcome
        // before the test looks at it.
        m_driver->Pass();
        m_amp->EmitFrames(0);
        QCoreApplication::processEvents();
    }
    bool Start()
    {
        // The limit of 200 passes turns a driver that never gets ready into a failed assertion
        // instead of a hang. With the state already at DRV_READY no pass is made, so a later call
        // waits only if the driver has left that state.
        for (int i = 0; i < 200 && State() != DRV_READY; ++i)
            Pass();
        return State() == DRV_READY;
    }
    // The driver's dialog, opened by its toggle.
    CChannelsConfigDlg* Open()
    {
        // This query is a toggle: it would close a dialog that is already open, so Open is for a
        // closed dialog only.
        EXPECT_EQ(m_driver->Query(DRV_QUERY_CONFIG_DIALOG) & DRV_FLAG_MODEL_A, DRV_FLAG_MODEL_A);
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<CChannelsConfigDlg*>(widget); dialog && dialog->isVisible()) {
                // Key clicks and hasFocus depend on an active window, so the dialog is activated
                // and waited for before a test gets it.
                dialog->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
                return dialog;
            }
        return nullptr;
    }
    QString Text(CChannelsConfigDlg* dialog, int id) const { return dialog->Edit(id)->text(); }
    static QComboBox* Count(CChannelsConfigDlg* dialog)
    {
        // The dialog's controls carry their numeric id in decimal as the object name, which is how
        // findChild reaches them.
        return dialog->findChild<QComboBox*>(QString::number(CChannelsConfigDlg::IDC_COUNT));
    }
    static QStringList Items(const QComboBox* combo)
    {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }
    static void Choose(CChannelsConfigDlg* dialog, const QString& count)
    {
        QComboBox* combo = Count(dialog);
        const int index = combo->findText(count);
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on with
        // the old count.
        ASSERT_GE(index, 0) << count.toStdString();
        combo->setCurrentIndex(index);
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is
        // sent by hand to reach the dialog's handler.
        Q_EMIT combo->activated(index);
    }
    QPushButton* Button(CChannelsConfigDlg* dialog, int id) const
    {
        return dialog->findChild<QPushButton*>(QString::number(id));
    }

    CScriptedPrompts m_prompts{vmtest::FailTest};
    SimDeviceSet m_set;
    std::shared_ptr<SimModelAAmplifier> m_amp;
    UsbDeviceContext m_context;
    ManualDrvClock m_clock;
    ChannelsDialogHost m_host;
    // Not owned by a smart pointer: TearDown gives the driver up through Release, so a test must
    // not delete it.
    CDrvHidA2* m_driver = nullptr;
};

} // namespace

TEST_F(ChannelsConfigDialogTest, ColumnPasteFillsFromTheFirstEditAndStopsAtAnEmptyLine)
{
    ASSERT_TRUE(Start());
    CChannelsConfigDlg* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // The value 9 marks each cell, so one the paste left alone can be told from one it overwrote
    // or cleared.
    for (int i = 0; i < 20; ++i)
        dialog->Edit(CChannelsConfigDlg::IDC_IMP_FIRST + i)->setText(QStringLiteral("9"));

    // The lines are 5, -3, an empty one and 7. The first two fill rows 0 and 1, the empty line
    // ends the paste, and 7 must not land in row 3.
    QGuiApplication::clipboard()->setText(QStringLiteral("5\r\n-3\r\n\r\n7"));
    QLineEdit* imp = dialog->Edit(CChannelsConfigDlg::IDC_IMP_FIRST);
    imp->setFocus();
    QTest::keyClick(imp, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(dialog, CChannelsConfigDlg::IDC_IMP_FIRST), QStringLiteral("5"));
    EXPECT_EQ(Text(dialog, CChannelsConfigDlg::IDC_IMP_FIRST + 1), QStringLiteral("-3"));
    for (int i = 2; i < 20; ++i)
        EXPECT_EQ(Text(dialog, CChannelsConfigDlg::IDC_IMP_FIRST + i), QStringLiteral("9")) << i;

    // 25 lines with Shift+Insert into the ADC column: 20 are taken.
    QStringList lines;
    // Line k holds k + 1, so row 0 expects 1 and row 19 expects 20. A paste shifted by one row
    // would show at once, and 21 to 25 have no row to go to.
    for (int k = 0; k < 25; ++k)
        lines << QString::number(k + 1);
    QGuiApplication::clipboard()->setText(lines.join(QStringLiteral("\r\n")));
    QLineEdit* adc = dialog->Edit(CChannelsConfigDlg::IDC_ADC_FIRST);
    adc->setFocus();
    QTest::keyClick(adc, Qt::Key_Insert, Qt::ShiftModifier);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Text(dialog, CChannelsConfigDlg::IDC_ADC_FIRST + i), QString::number(i + 1)) << i;
    // The pasted texts reach the record only when the edits are read.
    EXPECT_EQ(m_driver->GetRecord().GetSlot(0).gainTrim, 0);
    ASSERT_TRUE(dialog->ReadRecord());
    // The ADC column is stored as gainTrim and the IMP column as auxTrim. Row 19 holds the
    // twentieth pasted line, and row 1 still has the -3 of the first paste.
    EXPECT_EQ(m_driver->GetRecord().GetSlot(19).gainTrim, 20);
    EXPECT_EQ(m_driver->GetRecord().GetSlot(1).auxTrim, -3);
}

TEST_F(ChannelsConfigDialogTest, ReadingHoldsTrimsAndRefusesWhatCannotBeStored)
{
    ASSERT_TRUE(Start());
    CChannelsConfigDlg* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // Trims are held to -127..127, the same distance both ways, so 200 becomes 127 and -500
    // becomes -127, not -128. The serial is held to 16 bits: 70000 becomes 65535. The position 23
    // is split into x = 2 and y = 3.
    dialog->Edit(CChannelsConfigDlg::IDC_ADC_FIRST + 2)->setText(QStringLiteral("200"));
    dialog->Edit(CChannelsConfigDlg::IDC_IMP_FIRST + 2)->setText(QStringLiteral("-500"));
    dialog->Edit(CChannelsConfigDlg::IDC_XY_FIRST + 2)->setText(QStringLiteral("23"));
    dialog->Edit(CChannelsConfigDlg::IDC_SERIAL)->setText(QStringLiteral("70000"));
    ASSERT_TRUE(dialog->ReadRecord());
    // This copy is the reference for the refusals below: after each of them the driver's record
    // must still equal it.
    CEepromRecord record = m_driver->GetRecord();
    EXPECT_EQ(record.GetSlot(2).gainTrim, 127);
    EXPECT_EQ(record.GetSlot(2).auxTrim, -127);
    EXPECT_EQ(record.GetSlot(2).x, 2);
    EXPECT_EQ(record.GetSlot(2).y, 3);
    EXPECT_EQ(record.GetSerial(), 65535);
    dialog->ShowRecord();
    EXPECT_EQ(Text(dialog, CChannelsConfigDlg::IDC_XY_FIRST + 2), QStringLiteral("23"));

    // Each refused text leaves the whole record as it was, says why and
    // takes the focus.
    const struct {
        // The edit that gets the bad text and must end up with the focus.
        int id;
        const char* text;
        // The text handed to ExpectMessageBox for this refusal.
        const char* message;
    } refused[] = {
        {CChannelsConfigDlg::IDC_XY_FIRST + 4, "123", "A position is two digits"},
        {CChannelsConfigDlg::IDC_REF_XY2, "-1", "A position is two digits"},
        {CChannelsConfigDlg::IDC_ADC_UV, "0,14", "Enter a number."},
        {CChannelsConfigDlg::IDC_ADC_KOHM_ECG, "nan", "Enter a number."},
        {CChannelsConfigDlg::IDC_FLAGS, "-2", "from 0 to 4294967295"},
        {CChannelsConfigDlg::IDC_FLAGS, "4294967296", "from 0 to 4294967295"},
        {CChannelsConfigDlg::IDC_IMP_FIRST + 7, "x", "Enter a whole number."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        // Refills the edits from the record, so the bad text of the previous case cannot cause
        // this refusal.
        dialog->ShowRecord();
        // A valid change goes along with the bad one. If ReadRecord stored fields as it went, this
        // 11 would reach slot 0 and the comparison with the record would fail.
        dialog->Edit(CChannelsConfigDlg::IDC_ADC_FIRST)->setText(QStringLiteral("11"));
        dialog->Edit(c.id)->setText(QString::fromUtf8(c.text));
        m_prompts.ExpectMessageBox(QString::fromUtf8(c.message), IDOK);
        EXPECT_FALSE(dialog->ReadRecord());
        EXPECT_TRUE(m_prompts.AllAnswered());
        EXPECT_EQ(m_driver->GetRecord(), record);
        EXPECT_TRUE(dialog->Edit(c.id)->hasFocus());
    }

    // Unchanged texts keep the record exactly: scales and a column of 12.
    CEepromRecord wide = record;
    CEepromRecord::Slot slot = wide.GetSlot(5);
    // A column of 12 gives a text of three characters, which would be refused if typed anew, as
    // "123" was above. It has to pass here because the text is still the one ShowRecord wrote.
    slot.x = 12;
    wide.SetSlot(5, slot);
    // Parsing a shortened display of this scale could give a slightly different float; comparing
    // the whole record afterwards would reveal that.
    wide.SetAdcToUv(0.14399612f);
    m_driver->SetRecord(wide);
    dialog->ShowRecord();
    EXPECT_EQ(Text(dialog, CChannelsConfigDlg::IDC_XY_FIRST + 5), QStringLiteral("12") + QString::number(slot.y));
    ASSERT_TRUE(dialog->ReadRecord());
    EXPECT_EQ(m_driver->GetRecord(), wide);
}

TEST_F(ChannelsConfigDialogTest, SeriesChangesTheOfferAndACountRebuildsTheRecord)
{
    ASSERT_TRUE(Start());
    CChannelsConfigDlg* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    auto* series = dialog->findChild<QCheckBox*>(QString::number(CChannelsConfigDlg::IDC_SERIES));
    EXPECT_TRUE(series->isChecked());
    EXPECT_EQ(Items(Count(dialog)), (QStringList{"10", "12", "15", "17", "20"}));
    Choose(dialog, QStringLiteral("12"));
    // Choosing a count changes the driver's record at once, with no ReadRecord in between.
    EXPECT_EQ(m_driver->GetRecord().GetChannelCount(), 12);
    EXPECT_EQ(Count(dialog)->currentText(), QStringLiteral("12"));
    const CEepromRecord twelve = m_driver->GetRecord();

    // The other series does not offer 12, so the combo is left without a choice. Only the offer
    // changes: the record stays as it was until a count is picked.
    series->click();
    EXPECT_EQ(Items(Count(dialog)), (QStringList{"8", "10", "16", "20"}));
    EXPECT_EQ(Count(dialog)->currentIndex(), -1);
    EXPECT_EQ(m_driver->GetRecord(), twelve);
    // Reading with no count chosen keeps the record's count.
    ASSERT_TRUE(dialog->ReadRecord());
    EXPECT_EQ(m_driver->GetRecord().GetChannelCount(), 12);

    Choose(dialog, QStringLiteral("16"));
    const CEepromRecord sixteen = m_driver->GetRecord();
    // Picking 16 with the series box unticked also gives the record type 1, so the count and the
    // series are stored together.
    EXPECT_EQ(sixteen.GetType(), 1);
    EXPECT_EQ(sixteen.GetChannelCount(), 16);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        // Slots 0 to 15 are in use and 16 to 19 are empty. The three edits of a row are enabled
        // exactly when its slot is used, so nothing can be typed for a missing channel.
        const bool used = i < 16;
        EXPECT_EQ(sixteen.GetSlot(i).type == CEepromRecord::kEmpty, !used);
        for (int column : {int(CChannelsConfigDlg::IDC_ADC_FIRST), int(CChannelsConfigDlg::IDC_IMP_FIRST),
                           int(CChannelsConfigDlg::IDC_XY_FIRST)})
            EXPECT_EQ(dialog->Edit(column + i)->isEnabled(), used);
    }
    // The amplifier's channels follow once the driver rebuilt its chain.
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_driver->GetKey(), QStringLiteral("DrvHid4A_18"));
}

TEST_F(ChannelsConfigDialogTest, RomFileKeepsAValidCrcAndWritingGoesIntoTheAmplifier)
{
    QTemporaryDir dir;
    ASSERT_TRUE(Start());
    CChannelsConfigDlg* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // These edits are not read by the test itself; the Save click has to take them into the record
    // before it writes the file.
    dialog->Edit(CChannelsConfigDlg::IDC_ADC_FIRST + 3)->setText(QStringLiteral("-17"));
    dialog->Edit(CChannelsConfigDlg::IDC_REF_IMP)->setText(QStringLiteral("9"));
    dialog->Edit(CChannelsConfigDlg::IDC_FLAGS)->setText(QStringLiteral("3"));
    const QString path = dir.filePath(QStringLiteral("Vm2718.rom"));
    m_prompts.ExpectSaveFile(path);
    Button(dialog, CChannelsConfigDlg::IDC_SAVE)->click();
    ASSERT_TRUE(m_prompts.AllAnswered());
    // The request's own file name is the one the dialog suggests. It is checked apart from the
    // path, which the script supplies as the answer.
    EXPECT_EQ(m_prompts.History().back().request.fileName, QStringLiteral("Vm2718.rom"));
    const CEepromRecord saved = m_driver->GetRecord();
    EXPECT_EQ(saved.GetSlot(3).gainTrim, -17);
    // The single reference edit feeds both slot 20 and slot 21.
    EXPECT_EQ(saved.GetSlot(20).auxTrim, 9);
    EXPECT_EQ(saved.GetSlot(21).auxTrim, 9);
    EXPECT_EQ(saved.GetSlot(21).type, CEepromRecord::kReference);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        CMemFile memory(file.readAll());
        CArchive ar(&memory, CArchive::load);
        CEepromRecord fromFile;
        fromFile.Serialize(ar); // throws unless the CRC is right
        EXPECT_TRUE(fromFile.IsCrcValid());
        // The file's record carries a fresh CRC. The driver's copy gets the same update before the
        // comparison, or equal settings could differ in their CRC alone.
        CEepromRecord sealed = saved;
        sealed.UpdateCrc();
        EXPECT_EQ(fromFile, sealed);
    }

    // Another count, then the file back: the driver loads it and writes it.
    Choose(dialog, QStringLiteral("10"));
    // Makes sure the record really differs from the file, so the values seen after loading can
    // only have come from it.
    ASSERT_NE(m_driver->GetRecord().GetChannelCount(), saved.GetChannelCount());
    // Both prompts belong to the one Load click: first the file choice, then the message.
    m_prompts.ExpectOpenFile(path);
    m_prompts.ExpectMessageBox(QStringLiteral("Configurated"), IDOK);
    Button(dialog, CChannelsConfigDlg::IDC_LOAD)->click();
    ASSERT_TRUE(m_prompts.AllAnswered());
    EXPECT_EQ(Text(dialog, CChannelsConfigDlg::IDC_ADC_FIRST + 3), QStringLiteral("-17"));
    EXPECT_EQ(Count(dialog)->currentText(), QStringLiteral("20"));
    // Both conditions are needed: the state may still be DRV_READY from before the write, and the
    // burn may be counted before the driver is ready again.
    for (int i = 0; i < 200 && (m_amp->BurnCount() < 1 || State() != DRV_READY); ++i)
        Pass();
    ASSERT_EQ(m_amp->BurnCount(), 1);

    // Write EEPROM: into the amplifier's memory, burned, read back equal.
    dialog->Edit(CChannelsConfigDlg::IDC_IMP_FIRST + 6)->setText(QStringLiteral("42"));
    Button(dialog, CChannelsConfigDlg::IDC_WRITE)->click();
    // Copied right after the click, while the record holds the edits and before further passes
    // read the amplifier's memory back into it.
    const CEepromRecord written = m_driver->GetRecord();
    for (int i = 0; i < 200 && (m_amp->BurnCount() < 2 || State() != DRV_READY); ++i)
        Pass();
    EXPECT_EQ(m_amp->BurnCount(), 2); // the load wrote once, then Write
    CEepromRecord inMemory;
    ASSERT_EQ(ModelAEeprom::SelectRecord(m_amp->Memory(), inMemory), ModelAEeprom::Source::First);
    // The copy in the amplifier is stored with its CRC updated, and after the read back the driver
    // holds that same sealed record, so both are compared with this one.
    CEepromRecord expected = written;
    expected.UpdateCrc();
    EXPECT_EQ(inMemory, expected);
    EXPECT_EQ(inMemory.GetSlot(6).auxTrim, 42);
    EXPECT_EQ(m_driver->GetRecord(), expected);
    EXPECT_EQ(Text(dialog, CChannelsConfigDlg::IDC_IMP_FIRST + 6), QStringLiteral("42"));
}

TEST_F(ChannelsConfigDialogTest, TimerOffersWriteAndReadOnceTheMemoryIsReadAndIdleButtonsAreGrey)
{
    // The dialog opens before the driver has made a single pass, so no memory has been read and
    // neither Write nor Read may be offered.
    CChannelsConfigDlg* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(Button(dialog, CChannelsConfigDlg::IDC_WRITE)->isEnabled());
    EXPECT_FALSE(Button(dialog, CChannelsConfigDlg::IDC_READ)->isEnabled());
    ASSERT_TRUE(Start());
    // The buttons are enabled from the dialog's timer, not from the driver's step, so the check
    // keeps the event loop running for up to 2 s.
    QTRY_VERIFY_WITH_TIMEOUT(Button(dialog, CChannelsConfigDlg::IDC_WRITE)->isEnabled(), 2000);
    EXPECT_TRUE(Button(dialog, CChannelsConfigDlg::IDC_READ)->isEnabled());
    // The memory read refilled the open dialog.
    EXPECT_EQ(Text(dialog, CChannelsConfigDlg::IDC_SERIAL), QString::number(SimModelAAmplifier::kSerial));
    for (int id : {int(CChannelsConfigDlg::IDC_POWER_ON), int(CChannelsConfigDlg::IDC_POWER_OFF),
                   int(CChannelsConfigDlg::IDC_SEARCH)}) {
        ASSERT_NE(Button(dialog, id), nullptr) << id;
        EXPECT_FALSE(Button(dialog, id)->isEnabled()) << id;
    }
    EXPECT_FALSE(dialog->findChild<QLabel*>(QString::number(CChannelsConfigDlg::IDC_OUT_OF_DATE))->isVisible());

    // Read EEPROM starts the read again; the toggle closes the dialog.
    Button(dialog, CChannelsConfigDlg::IDC_READ)->click();
    // The click itself drops the state, with no Pass between. Write and Read therefore need a
    // complete new start of the driver.
    EXPECT_EQ(State(), DRV_NO_DEVICE);
    m_driver->Query(DRV_QUERY_CONFIG_DIALOG);
    EXPECT_FALSE(m_driver->IsConfigDialogOpen());
}
