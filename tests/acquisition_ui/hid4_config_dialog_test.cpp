// The HID amplifier's service dialog, offscreen, on the driver stepped
// against the simulated amplifier: the text and its check, the states in
// which the amplifier is not ready, the cross-talk timer, writing into the
// amplifier's memory and the text read back, presets and factory gains,
// the Enter, Escape and Tab rules, and ".rom" files through the prompts.

#include "acquisition/DriverHost.h"
#include "acquisition/DrvStrings.h"
#include "acquisition/UsbDeviceContext.h"
#include "acquisition/drivers/CDrvHid4.h"
#include "acquisition/amplifier/AmpStrings.h"
#include "acquisition/amplifier/Hid4RomFile.h"
#include "acquisition/ui/CHid4ConfigDlg.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/settings/CRegistryKey.h"
#include "core/strings/StringTable.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"
#include "simulators/SimDeviceSet.h"
#include "simulators/SimHid4Amplifier.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Opens the real dialog for the driver, as the workstation's host does.
class Hid4DialogHost final : public DriverHost
{
public:
    void Post(UINT, WPARAM, LPARAM) override {}
    void Notify(const QString& text) override { notices << text; }
    CDrvConfigDialog* CreateHid4ConfigDialog(CDrvHid4& driver) override
    {
        return CHid4ConfigDlg::Open(driver, nullptr);
    }
    QStringList notices;
};

class Hid4ConfigDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CRegistryKey{QString()}.DeleteTree(QStringLiteral("DrvHid4_25"));
        m_amp = std::make_shared<SimHid4Amplifier>(25);
        m_path = m_set.Plug(m_amp);
        m_context.SetOpener(m_set.Opener());
        m_driver = CDrvHid4::Create(m_path, &m_host, &m_context, &m_clock, false);
        ASSERT_TRUE(m_driver->IsAmplifierOpen());
    }
    void TearDown() override
    {
        m_driver->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CRegistryKey{QString()}.DeleteTree(QStringLiteral("DrvHid4_25"));
    }

    void Pass()
    {
        m_driver->Pass();
        m_amp->EmitFrames(0);
        QCoreApplication::processEvents();
    }
    // Passes until the memory is read (state 2).
    bool ReadMemory()
    {
        for (int i = 0; i < 200 && State() != DRV_EEPROM_READ; ++i)
            Pass();
        return State() == DRV_EEPROM_READ;
    }
    int State() const { return m_driver->GetStatus() & 0x0F; }

    // The driver's dialog, opened by its toggle.
    CHid4ConfigDlg* Open()
    {
        m_driver->Query(DRV_QUERY_CONFIG_DIALOG);
        auto* dialog = Dialog();
        if (dialog) {
            dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        }
        return dialog;
    }
    static CHid4ConfigDlg* Dialog()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<CHid4ConfigDlg*>(widget); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }
    static QPlainTextEdit* TextOf(CHid4ConfigDlg* dialog)
    {
        return dialog->findChild<QPlainTextEdit*>(QString::number(CHid4ConfigDlg::IDC_TEXT));
    }
    static QString ResultOf(CHid4ConfigDlg* dialog)
    {
        return dialog->findChild<QLabel*>(QString::number(CHid4ConfigDlg::IDC_RESULT))->text();
    }
    int Writes() const
    {
        const std::vector<int> commands = m_amp->Commands();
        return int(std::count_if(commands.begin(), commands.end(), [](int c) {
            return c == HID4_BEGIN_WRITE || c == HID4_WRITE_EEPROM || c == HID4_BURN_EEPROM;
        }));
    }

    SimDeviceSet m_set;
    std::shared_ptr<SimHid4Amplifier> m_amp;
    QString m_path;
    UsbDeviceContext m_context;
    ManualDrvClock m_clock;
    Hid4DialogHost m_host;
    CDrvHid4* m_driver = nullptr;
};

} // namespace

TEST_F(Hid4ConfigDialogTest, NotReadyUntilTheMemoryIsReadThenTheTextComes)
{
    for (int state : {0, 1}) {
        SCOPED_TRACE(state);
        if (state == 1)
            m_driver->Pass(); // the read is asked for, not answered yet
        ASSERT_EQ(State(), state);
        CHid4ConfigDlg* dialog = Open();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Text(), QStringLiteral("#device is not ready!"));
        m_driver->Query(DRV_QUERY_CONFIG_DIALOG); // the toggle closes it
        EXPECT_FALSE(m_driver->IsConfigDialogOpen());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(Dialog(), nullptr);
    }
    CHid4ConfigDlg* dialog = Open();
    ASSERT_TRUE(ReadMemory());
    // WM_EEPROM_READ refilled the open dialog.
    EXPECT_TRUE(dialog->Text().startsWith(QStringLiteral("[Main]")));
    EXPECT_TRUE(dialog->Text().contains(QStringLiteral("serial\t\t= 4242")));
    EXPECT_TRUE(ResultOf(dialog).isEmpty());
}

TEST_F(Hid4ConfigDialogTest, TextIsCheckedAtEveryChangeAndSendsNothing)
{
    ASSERT_TRUE(ReadMemory());
    CHid4ConfigDlg* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    const CHid4Config before = m_driver->GetConfig();
    const int writes = Writes();
    // Channel 3's X field becomes a letter.
    const QString good = dialog->Text();
    QStringList lines = good.split(u'\n');
    const qsizetype line = lines.indexOf(QRegularExpression(QStringLiteral("^3\t.*")));
    ASSERT_GE(line, 0);
    QStringList fields = lines[line].split(u'\t');
    fields[2] = QStringLiteral("x");
    lines[line] = fields.join(u'\t');
    TextOf(dialog)->setPlainText(lines.join(u'\n'));
    EXPECT_FALSE(ResultOf(dialog).isEmpty());
    EXPECT_EQ(ResultOf(dialog), QStringLiteral("channel(3), 3 par X"));
    EXPECT_EQ(m_driver->GetConfig(), before);
    EXPECT_EQ(Writes(), writes);

    // A valid change is only checked: the driver keeps its configuration
    // until the text is written, and nothing is written.
    QString text = good;
    text.replace(QStringLiteral("serial\t\t= 4242"), QStringLiteral("serial\t\t= 77"));
    TextOf(dialog)->setPlainText(text);
    EXPECT_TRUE(ResultOf(dialog).isEmpty()) << ResultOf(dialog).toStdString();
    EXPECT_EQ(m_driver->GetConfig(), before);
    EXPECT_EQ(Writes(), writes);
    EXPECT_TRUE(m_host.notices.isEmpty()) << m_host.notices.join(u'|').toStdString();
}

// Up to 128 channels fit the memory, but an ADC frame holds 50: a text of
// more is refused with the channel-count message, while typed and when
// written; the driver keeps what it has, and nothing is burned.
TEST_F(Hid4ConfigDialogTest, MoreChannelsThanAFrameHoldsAreRefusedAndNothingIsBurned)
{
    ASSERT_TRUE(ReadMemory());
    CHid4ConfigDlg* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    const CHid4Config before = m_driver->GetConfig();
    const int writes = Writes();
    QString text = QStringLiteral("[Main]\nversion\t\t= 1\nmodel\t\t= 0\nserial\t\t= 4242\nn_imp_freq\t= 0\n"
                                  "imp_freqs\t\t=\nnchannel\t\t=60\n[Channels]\n");
    for (int c = 0; c < 60; ++c)
        text += QStringLiteral("%1\tE%1\t0\t0\t0\t0\t0\n").arg(c);
    const QString refused = LoadStr(IDS_IMPORT_NCHANNEL);
    TextOf(dialog)->setPlainText(text);
    EXPECT_EQ(ResultOf(dialog), refused);
    EXPECT_EQ(m_driver->GetConfig(), before);

    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(refused, IDOK);
    dialog->OnWriteEeprom();
    EXPECT_TRUE(prompts.AllAnswered());
    EXPECT_EQ(Writes(), writes);
    EXPECT_EQ(m_driver->GetConfig(), before);
    EXPECT_TRUE(m_host.notices.isEmpty()) << m_host.notices.join(u'|').toStdString();
    EXPECT_EQ(dialog->Text(), text) << "the text stays to be mended";

    // Fifty is what a frame holds.
    text.replace(QStringLiteral("nchannel\t\t=60"), QStringLiteral("nchannel\t\t=50"));
    text = text.left(text.indexOf(QStringLiteral("50\tE50")));
    TextOf(dialog)->setPlainText(text);
    EXPECT_TRUE(ResultOf(dialog).isEmpty()) << ResultOf(dialog).toStdString();
}

TEST_F(Hid4ConfigDialogTest, CrossTalkIsReadByTheTimer)
{
    ASSERT_TRUE(ReadMemory());
    CHid4ConfigDlg* dialog = Open();
    auto* edit = dialog->findChild<QLineEdit*>(QString::number(CHid4ConfigDlg::IDC_CROSS_TALK));
    EXPECT_EQ(edit->text(), QStringLiteral("75"));
    edit->setText(QStringLiteral("12"));
    QTRY_COMPARE_WITH_TIMEOUT(m_driver->GetCrossTalk(), 0.000012f, 2000);
    // A half-typed number keeps what is in force.
    edit->setText(QStringLiteral("-"));
    dialog->OnTimer();
    EXPECT_FLOAT_EQ(m_driver->GetCrossTalk(), 0.000012f);
    edit->setText(QStringLiteral("75"));
    dialog->OnTimer();
    EXPECT_FLOAT_EQ(m_driver->GetCrossTalk(), 0.000075f);
}

TEST_F(Hid4ConfigDialogTest, WriteEepromGoesIntoTheAmplifierAndIsReadBack)
{
    ASSERT_TRUE(ReadMemory());
    CHid4ConfigDlg* dialog = Open();
    QString text = dialog->Text();
    text.replace(QStringLiteral("serial\t\t= 4242"), QStringLiteral("serial\t\t= 5150"));
    TextOf(dialog)->setPlainText(text);
    dialog->findChild<QPushButton*>(QString::number(CHid4ConfigDlg::IDC_WRITE))->click();
    EXPECT_TRUE(dialog->Text().isEmpty());
    EXPECT_EQ(State(), DRV_WRITING_CONFIG);
    ASSERT_TRUE(ReadMemory());
    // The amplifier's memory holds the new serial number, and the text came
    // back from it.
    EXPECT_TRUE(dialog->Text().contains(QStringLiteral("serial\t\t= 5150"))) << dialog->Text().toStdString();
    EXPECT_EQ(m_driver->GetConfig().serial, 5150);
    EXPECT_GE(Writes(), 3);

    // Without the amplifier a write fails, and says so.
    m_set.Unplug(m_path);
    for (int i = 0; i < 100 && m_driver->IsAmplifierOpen(); ++i)
        Pass();
    ASSERT_FALSE(m_driver->IsAmplifierOpen());
    {
        CScriptedPrompts unplugged(vmtest::FailTest);
        unplugged.ExpectMessageBox(LoadStr(IDS_DRV_NOT_CONNECTED), IDOK);
        const int stateBefore = State();
        dialog->OnWriteEeprom();
        EXPECT_TRUE(unplugged.AllAnswered());
        EXPECT_EQ(State(), stateBefore);
        EXPECT_FALSE(dialog->Text().isEmpty()) << "no text is awaited from the amplifier";
    }

    // A broken text is refused with a message, and nothing is written.
    const int writes = Writes();
    CScriptedPrompts prompts;
    prompts.ExpectMessageBox(QStringLiteral("nchann"), IDOK);
    TextOf(dialog)->setPlainText(QStringLiteral("[Main]\n"));
    dialog->OnWriteEeprom();
    EXPECT_TRUE(prompts.AllAnswered());
    EXPECT_EQ(Writes(), writes);
    EXPECT_EQ(dialog->Text(), QStringLiteral("[Main]\n"));
}

TEST_F(Hid4ConfigDialogTest, PresetsReadEepromAndFactoryGains)
{
    ASSERT_TRUE(ReadMemory());
    CHid4ConfigDlg* dialog = Open();
    dialog->findChild<QPushButton*>(QString::number(CHid4ConfigDlg::IDC_INIT_50))->click();
    EXPECT_EQ(m_driver->GetConfig().channels.size(), 50u);
    EXPECT_TRUE(dialog->Text().contains(QStringLiteral("nchannel\t\t=50")));

    CHid4Config config = m_driver->GetConfig();
    for (CDrvChannel& channel : config.channels)
        channel.gain = 0.5;
    m_driver->SetConfig(config);
    dialog->OnDefaultCalib();
    for (const CDrvChannel& channel : m_driver->GetConfig().channels)
        EXPECT_DOUBLE_EQ(channel.gain, double(config.adc_to_uv));

    // Read EEPROM: the text empties, and the amplifier's own memory (25
    // channels) comes back.
    dialog->findChild<QPushButton*>(QString::number(CHid4ConfigDlg::IDC_READ))->click();
    EXPECT_TRUE(dialog->Text().isEmpty());
    EXPECT_EQ(State(), DRV_NO_DEVICE);
    ASSERT_TRUE(ReadMemory());
    EXPECT_TRUE(dialog->Text().contains(QStringLiteral("nchannel\t\t=25")));
}

TEST_F(Hid4ConfigDialogTest, EnterEscapeAndTab)
{
    ASSERT_TRUE(ReadMemory());
    CHid4ConfigDlg* dialog = Open();
    QPlainTextEdit* text = TextOf(dialog);

    // Enter as the first key in the text closes the dialog as Cancel does;
    // the next toggle opens a new one.
    text->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(m_driver->IsConfigDialogOpen());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(m_driver->IsConfigDialogOpen());
    text = TextOf(dialog);

    // After one other key, Enter and Tab go into the text.
    text->setFocus();
    text->moveCursor(QTextCursor::End);
    QTest::keyClick(text, Qt::Key_A);
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClick(text, Qt::Key_Tab);
    EXPECT_TRUE(dialog->Text().endsWith(QStringLiteral("a\n\t")));
    EXPECT_EQ(dialog->KeyCounter(), 3);
    EXPECT_TRUE(text->hasFocus());
    // Escape only resets the counter; the next Escape closes.
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_TRUE(m_driver->IsConfigDialogOpen());
    EXPECT_EQ(dialog->KeyCounter(), 0);
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_FALSE(m_driver->IsConfigDialogOpen());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // On any other control: Tab moves the focus, Enter closes.
    dialog = Open();
    auto* crossTalk = dialog->findChild<QLineEdit*>(QString::number(CHid4ConfigDlg::IDC_CROSS_TALK));
    crossTalk->setFocus();
    QTest::keyClick(crossTalk, Qt::Key_Tab);
    EXPECT_FALSE(crossTalk->hasFocus());
    EXPECT_EQ(dialog->KeyCounter(), 0);
    EXPECT_TRUE(m_driver->IsConfigDialogOpen());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    EXPECT_FALSE(m_driver->IsConfigDialogOpen());
}

TEST_F(Hid4ConfigDialogTest, RomFilesRoundTripThroughThePrompts)
{
    ASSERT_TRUE(ReadMemory());
    CHid4ConfigDlg* dialog = Open();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Vm4242.rom"));
    const CHid4Config saved = m_driver->GetConfig();
    {
        CScriptedPrompts prompts;
        prompts.ExpectSaveFile(path);
        dialog->OnSave();
        ASSERT_TRUE(prompts.AllAnswered());
        EXPECT_EQ(prompts.History().front().request.fileName, QStringLiteral("Vm4242.rom"));
        EXPECT_TRUE(prompts.History().front().request.filter.contains(QStringLiteral("*.rom")));
    }
    ASSERT_TRUE(QFile::exists(path));
    dialog->OnPreset(35);
    ASSERT_NE(m_driver->GetConfig().channels.size(), saved.channels.size());
    {
        CScriptedPrompts prompts;
        prompts.ExpectOpenFile(path);
        prompts.ExpectMessageBox(QStringLiteral("Configurated!"), IDOK);
        dialog->OnLoad();
        EXPECT_TRUE(prompts.AllAnswered());
    }
    EXPECT_EQ(m_driver->GetConfig().channels, saved.channels);
    EXPECT_EQ(m_driver->GetConfig().serial, 4242);
    EXPECT_TRUE(dialog->Text().contains(QStringLiteral("nchannel\t\t=25")));
}

// A file of more channels than an ADC frame holds is refused with the
// channel-count message: nothing is applied or burned, so the amplifier
// keeps its serial number and calibration. Fifty channels are burned as
// the file has them and read back.
TEST_F(Hid4ConfigDialogTest, RomFilesOfMoreChannelsThanAFrameHoldsAreRefused)
{
    ASSERT_TRUE(ReadMemory());
    CHid4ConfigDlg* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    QTemporaryDir folder;
    for (const int channels : {51, 60, 50}) {
        SCOPED_TRACE(channels);
        CHid4Config config = m_driver->GetConfig();
        config.channels.resize(size_t(channels));
        for (int c = 25; c < channels; ++c)
            config.channels[size_t(c)].name = QStringLiteral("E%1").arg(c);
        const QString path = folder.filePath(QStringLiteral("Vm%1.rom").arg(channels));
        {
            CMemFile memory;
            CArchive ar(&memory, CArchive::store);
            SerializeConfig(ar, config);
            ar.Close();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(memory.data());
        }
        const CHid4Config before = m_driver->GetConfig();
        const QString textBefore = dialog->Text();
        const int writes = Writes();
        CScriptedPrompts prompts(vmtest::FailTest);
        prompts.ExpectOpenFile(path);
        if (channels > CHid4Config::kLargeFrame) {
            prompts.ExpectMessageBox(LoadStr(IDS_IMPORT_NCHANNEL), IDOK);
            dialog->OnLoad();
            EXPECT_TRUE(prompts.AllAnswered());
            EXPECT_EQ(Writes(), writes);
            EXPECT_EQ(m_driver->GetConfig(), before);
            EXPECT_EQ(State(), DRV_EEPROM_READ);
            EXPECT_EQ(dialog->Text(), textBefore);
            EXPECT_TRUE(m_host.notices.isEmpty()) << m_host.notices.join(u'|').toStdString();
            continue;
        }
        prompts.ExpectMessageBox(QStringLiteral("Configurated!"), IDOK);
        dialog->OnLoad();
        EXPECT_TRUE(prompts.AllAnswered());
        EXPECT_EQ(State(), DRV_WRITING_CONFIG);
        ASSERT_TRUE(ReadMemory());
        EXPECT_GE(Writes(), writes + 3);
        EXPECT_EQ(m_driver->GetConfig().channels.size(), size_t(channels));
        EXPECT_EQ(m_driver->GetConfig().serial, 4242);
        EXPECT_TRUE(dialog->Text().contains(QStringLiteral("nchannel\t\t=50")));
        EXPECT_TRUE(m_host.notices.isEmpty()) << m_host.notices.join(u'|').toStdString();
    }
}

TEST_F(Hid4ConfigDialogTest, TheDriverClosesItsDialogWhenItGoes)
{
    ASSERT_TRUE(ReadMemory());
    ASSERT_NE(Open(), nullptr);
    m_driver->AddRef();
    m_driver->Release();
    EXPECT_TRUE(m_driver->IsConfigDialogOpen());
    CDrvHid4* driver = CDrvHid4::Create(QStringLiteral("/nonexistent"), &m_host, &m_context, &m_clock, false);
    driver->Query(DRV_QUERY_CONFIG_DIALOG);
    ASSERT_TRUE(driver->IsConfigDialogOpen());
    driver->Release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int open = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        open += qobject_cast<CHid4ConfigDlg*>(widget) != nullptr;
    EXPECT_EQ(open, 1); // only the dialog of the driver that lives on
}
