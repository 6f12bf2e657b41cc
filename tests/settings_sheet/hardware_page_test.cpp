// The hardware page: the device model and its port, the driver made on
// Apply, the HTTP server's Run toggle, the service key sequences and the
// sound device list.

#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "server/CWebServer.h"
#include "shell/CAppSettings.h"
#include "shell/ui/CCustHardware.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include <netinet/in.h>

namespace {

// The section that holds the server's "Run" and "Port" values. Tests read them with -1 as the
// default where a value never written must differ from a stored 0.
const QString kHttp = QStringLiteral("HTTP_Server");

// Catches the application messages posted to it.
class MessageSink : public QObject
{
public:
    // Posted messages arrive only when Qt delivers the queue, so a test must send the posted
    // events before it reads the list. The event still goes on to QObject, which handles the other
    // types.
    bool event(QEvent* e) override
    {
        if (e->type() == AppMessageEvent::EventType())
            messages.append(static_cast<AppMessageEvent*>(e)->message());
        return QObject::event(e);
    }
    QList<UINT> messages;
};

// The state behind the page's callbacks. A field changed after the page is built counts from the
// next callback, so a test can alter the conditions midway.
struct Fakes {
    bool recording = false;
    bool driver = true;
    int created = 0;
    bool master = false;
    QList<bool> toggles;
    bool running = false;
    QList<int> starts;
    bool startWorks = true;
    QStringList audio{QStringLiteral("Speakers"), QStringLiteral("Headphones")};
    QStringList ports{QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")};
    MessageSink frame;

    // The callbacks keep a pointer to this object. It must outlive the page and stay at its
    // address, which is why each test declares it before the page.
    CCustHardware::Services Services()
    {
        CCustHardware::Services s;
        s.isRecording = [this] { return recording; };
        s.hasDriver = [this] { return driver; };
        s.createDriver = [this] { ++created; };
        s.isMasterMode = [this] { return master; };
        s.toggleServiceMode = [this](bool super) { toggles.append(super); };
        s.mainFrame = [this] { return &frame; };
        s.isServerRunning = [this] { return running; };
        // Records the port of each attempt, then returns the resulting state, so the page sees the
        // same answer here and from isServerRunning.
        s.startServer = [this](int port) {
            starts.append(port);
            running = startWorks;
            return running;
        };
        s.stopServer = [this] { running = false; };
        s.serialPorts = [this] { return ports; };
        s.audioDevices = [this] { return audio; };
        return s;
    }
};

// Finds a control by its object name, the id in decimal. The result is null when no child of type
// W has that name, and callers use it unchecked.
template <class W>
W* control(QWidget* page, int id)
{
    return page->findChild<W*>(QString::number(id));
}

int productInt(const char* name, int def = -1)
{
    return GetProfileInt(kProductSection, QString::fromLatin1(name), def);
}

// Selects by the model stored as item data, not by row, then calls the handler directly, so the
// tests don't depend on which signal the page listens to.
void chooseModel(CCustHardware& page, int model)
{
    auto* combo = control<QComboBox>(&page, CCustHardware::IDC_MODEL);
    combo->setCurrentIndex(combo->findData(model));
    page.OnModelChanged();
}

} // namespace

TEST(HardwarePage, SerialPortBoxOnlyForTheSerialModel)
{
    Fakes fakes;
    CCustHardware page(fakes.Services());
    page.EnsureInitialized();
    auto* ports = control<QComboBox>(&page, CCustHardware::IDC_COM_PORT);
    for (int model : {CCustHardware::kUsb, CCustHardware::kSerial, CCustHardware::kDemo, CCustHardware::kNoHardware}) {
        chooseModel(page, model);
        // The page itself is never shown here, so isVisible() would be false for every control.
        // isVisibleTo() asks whether the control would appear along with the page.
        EXPECT_EQ(ports->isVisibleTo(&page), model == CCustHardware::kSerial) << model;
        EXPECT_FALSE(control<QCheckBox>(&page, CCustHardware::IDC_PC_AUDIO)->isVisibleTo(&page));
    }
    EXPECT_FALSE(control<QPushButton>(&page, CCustHardware::IDC_CONFIGURE)->isVisibleTo(&page));
}

TEST(HardwarePage, ModelChangeWhileRecordingIsRefusedAndUndone)
{
    WriteProfileInt(kProductSection, QStringLiteral("DriverNumber"), CCustHardware::kUsb);
    Fakes fakes;
    fakes.recording = true;
    CCustHardware page(fakes.Services());
    page.EnsureInitialized();
    CScriptedPrompts prompts;
    // The answer must be queued before the model changes, because the box opens inside that call.
    prompts.ExpectMessageBox(LoadStr(CCustHardware::IDS_NO_CHANGE_WHILE_RECORDING), IDOK);
    chooseModel(page, CCustHardware::kSerial);
    EXPECT_TRUE(prompts.AllAnswered());
    auto* combo = control<QComboBox>(&page, CCustHardware::IDC_MODEL);
    // The refusal has to restore both the list and the page's own driver type, and leave nothing
    // to apply.
    EXPECT_EQ(combo->currentData().toInt(), CCustHardware::kUsb);
    EXPECT_EQ(page.GetDriverType(), CCustHardware::kUsb);
    EXPECT_FALSE(page.IsModified());
}

TEST(HardwarePage, ApplyWritesTheValuesAndMakesADriverOnlyWhenNeeded)
{
    struct Case {
        bool driver;
        int model;
        int created;
    } cases[] = {
        {true, CCustHardware::kUsb, 0},     // same model, a driver runs
        {false, CCustHardware::kUsb, 1},    // no driver
        {true, CCustHardware::kDemo, 1},    // model changed
    };
    for (const Case& c : cases) {
        // Stored again in each round, since Apply overwrites this value: the kDemo round ends with
        // kDemo here.
        WriteProfileInt(kProductSection, QStringLiteral("DriverNumber"), CCustHardware::kUsb);
        Fakes fakes;
        fakes.driver = c.driver;
        CCustHardware page(fakes.Services());
        page.EnsureInitialized();
        chooseModel(page, c.model);
        EXPECT_EQ(page.IsModified(), c.model != CCustHardware::kUsb);
        control<QCheckBox>(&page, CCustHardware::IDC_BEEP_OVERSCALE)->setChecked(true);
        ASSERT_TRUE(page.OnApply());
        EXPECT_EQ(fakes.created, c.created) << c.driver << ' ' << c.model;
        // A second Apply keeps the driver just made.
        fakes.driver = true;
        // createDriver only counts, so the flag above plays the new driver. In the kDemo round the
        // first Apply makes the count 1, and it stays 1 here because the model now equals the
        // stored one.
        ASSERT_TRUE(page.OnApply());
        EXPECT_EQ(fakes.created, c.created);
        EXPECT_EQ(productInt("DriverNumber"), c.model);
        EXPECT_EQ(productInt("BeepsOnOverscale"), 1);
        // The test never touches this box or the port, so this value and "COM1" are what Apply
        // writes from the defaults.
        EXPECT_EQ(productInt("BeepsOnDisconnect"), 1);
        EXPECT_EQ(GetProfileString(kProductSection, QStringLiteral("ComPort")), QStringLiteral("COM1"));
    }
}

TEST(HardwarePage, SerialPortKeepsTheStoredNameAndTakesAListedOne)
{
    WriteProfileString(kProductSection, QStringLiteral("ComPort"), QStringLiteral("COM1"));
    Fakes fakes;
    CCustHardware page(fakes.Services());
    page.EnsureInitialized();
    auto* ports = control<QComboBox>(&page, CCustHardware::IDC_COM_PORT);
    // "COM1" is the first standard port.
    EXPECT_EQ(ports->currentText(), QStringLiteral("ttyS0"));
    fakes.ports.append(QStringLiteral("ttyACM0"));
    // Opening the list asks for the ports again: two at the start plus the new one make 3, and the
    // selection survives the refill.
    page.OnComPortDropDown();
    EXPECT_EQ(ports->count(), 3);
    EXPECT_EQ(ports->currentText(), QStringLiteral("ttyS0"));
    ports->setCurrentIndex(2);
    ASSERT_TRUE(page.OnApply());
    // Once a listed port is picked, its own name is stored in place of the "COM1" form.
    EXPECT_EQ(GetProfileString(kProductSection, QStringLiteral("ComPort")), QStringLiteral("ttyACM0"));
}

TEST(HardwarePage, MissingSoundDeviceShowsDoNotUseAudio)
{
    Fakes fakes;
    for (const QString& stored : {QStringLiteral("Headphones"), QStringLiteral("Gone USB sound")}) {
        WriteProfileString(kProductSection, QStringLiteral("AudioDevice"), stored);
        CCustHardware page(fakes.Services());
        page.EnsureInitialized();
        auto* audio = control<QComboBox>(&page, CCustHardware::IDC_AUDIO_DEVICE);
        // Two devices plus the entry for no audio. A stored device that is no longer listed falls
        // back to that entry.
        EXPECT_EQ(audio->count(), 3);
        EXPECT_EQ(audio->currentText(), stored == QStringLiteral("Headphones") ? stored : LoadStr(CCustHardware::IDS_NO_AUDIO));
    }
}

TEST(HardwarePage, RunTogglesTheServerAndWritesRunAndPort)
{
    Fakes fakes;
    CCustHardware page(fakes.Services());
    page.EnsureInitialized();
    auto* run = control<QPushButton>(&page, CCustHardware::IDC_HTTP_RUN);
    auto* port = control<QLineEdit>(&page, CCustHardware::IDC_HTTP_PORT);
    // With no port stored the page offers 88.
    EXPECT_EQ(port->text(), QStringLiteral("88"));
    EXPECT_FALSE(run->isChecked());
    port->setText(QStringLiteral("8088"));
    // The first click starts the server on the edited port and stores both values; the second
    // stops it and stores Run as 0.
    run->click();
    EXPECT_EQ(fakes.starts, QList<int>{8088});
    EXPECT_TRUE(run->isChecked());
    EXPECT_EQ(GetProfileInt(kHttp, QStringLiteral("Port"), 0), 8088);
    EXPECT_EQ(GetProfileInt(kHttp, QStringLiteral("Run"), -1), 1);
    run->click();
    EXPECT_FALSE(run->isChecked());
    EXPECT_FALSE(fakes.running);
    EXPECT_EQ(GetProfileInt(kHttp, QStringLiteral("Run"), -1), 0);
}

TEST(HardwarePage, PortOutsideTheRangeIsRefusedAndNothingStored)
{
    // Below the range, above it, negative, not a number and empty: each must bring up the message
    // with the upper limit.
    for (const char* text : {"0", "65536", "-5", "http", ""}) {
        Fakes fakes;
        CCustHardware page(fakes.Services());
        page.EnsureInitialized();
        control<QLineEdit>(&page, CCustHardware::IDC_HTTP_PORT)->setText(QString::fromLatin1(text));
        CScriptedPrompts prompts;
        prompts.ExpectMessageBox(QStringLiteral("65535"), IDOK);
        page.OnRun();
        EXPECT_TRUE(prompts.AllAnswered()) << text;
        EXPECT_TRUE(fakes.starts.isEmpty());
        EXPECT_FALSE(control<QPushButton>(&page, CCustHardware::IDC_HTTP_RUN)->isChecked());
        // The default of -1 comes back only if nothing was written, so this needs a profile that
        // starts without server values.
        EXPECT_EQ(GetProfileInt(kHttp, QStringLiteral("Run"), -1), -1);
        EXPECT_EQ(GetProfileInt(kHttp, QStringLiteral("Port"), -1), -1);
    }
}

TEST(HardwarePage, PortInUseLeavesRunUncheckedButStoredAsOn)
{
    QTcpServer holder;
    // Port 0 lets the system pick a free port. The holder keeps it until the test ends, so the
    // server below can't bind it on the same loopback address.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    CWebServer server([] { return CDrvPtr(); });
    server.SetListenAddress(INADDR_LOOPBACK);
    Fakes fakes;
    CCustHardware::Services services = fakes.Services();
    // Only these two callbacks are replaced; the others still come from the fakes. The server is
    // captured by reference, so it is declared before the page and outlives it.
    services.isServerRunning = [&] { return server.IsRunning(); };
    services.startServer = [&](int port) {
        if (server.Run(port, 10000))
            return true;
        AfxMessageBox(server.GetLastError(), MB_ICONWARNING);
        return false;
    };
    CCustHardware page(std::move(services));
    page.EnsureInitialized();
    control<QLineEdit>(&page, CCustHardware::IDC_HTTP_PORT)->setText(QString::number(holder.serverPort()));
    CScriptedPrompts prompts;
    prompts.ExpectMessageBox(QString::number(holder.serverPort()), IDOK);
    page.OnRun();
    EXPECT_TRUE(prompts.AllAnswered());
    EXPECT_FALSE(control<QPushButton>(&page, CCustHardware::IDC_HTTP_RUN)->isChecked());
    // Run and Port are stored even though the start failed, while the button shows the real state.
    // A refused port, by contrast, stores nothing.
    EXPECT_EQ(GetProfileInt(kHttp, QStringLiteral("Run"), -1), 1);
    EXPECT_EQ(GetProfileInt(kHttp, QStringLiteral("Port"), -1), int(holder.serverPort()));
}

TEST(HardwarePage, ServiceSequencesToggleTheirFlagsAndTellTheMainWindow)
{
    Fakes fakes;
    CCustHardware page(fakes.Services());
    page.EnsureInitialized();
    page.show();
    // Keys a button leaves to the page count once.
    QWidget* button = control<QPushButton>(&page, CCustHardware::IDC_LOGS);
    // The extra leading x does no harm, and the sequence may come in two parts. Its last key adds
    // one toggle with false.
    QTest::keyClicks(button, QStringLiteral("xxtar"));
    QTest::keyClicks(button, QStringLiteral("vik"));
    EXPECT_EQ(fakes.toggles, QList<bool>{false});
    fakes.master = true;
    QTest::keyClicks(button, QStringLiteral("vmsu"));
    // Four of the five keys change nothing; the p that follows completes the sequence and adds a
    // toggle with true.
    EXPECT_EQ(fakes.toggles.size(), 1);
    QTest::keyClicks(button, QStringLiteral("p"));
    EXPECT_EQ(fakes.toggles, (QList<bool>{false, true}));
    // A sequence broken by another key does nothing.
    for (UINT vk : {'T', 'A', 'R', 'X', 'V', 'I', 'K'})
        page.OnKeyDown(vk);
    // The X in the middle breaks the first sequence, so the count stays at 2.
    EXPECT_EQ(fakes.toggles.size(), 2);
    // Delivers the messages still waiting for the sink. There is one for each of the two toggles
    // and none for the broken sequence.
    QCoreApplication::sendPostedEvents(&fakes.frame);
    EXPECT_EQ(fakes.frame.messages, (QList<UINT>{WM_MASTER_MODE, WM_MASTER_MODE}));
    // "Configure" follows the service mode.
    EXPECT_TRUE(control<QPushButton>(&page, CCustHardware::IDC_CONFIGURE)->isVisibleTo(&page));
}
