// The network camera setup and login dialogs, the video adjust and latency
// dialogs.

#include "capture/MicLevel.h"
#include "capture/ui/CCameraLoginDlg.h"
#include "capture/ui/CIpCameraSetupDlg.h"
#include "capture/ui/CVideoAdjustDlg.h"
#include "capture/ui/CVideoLatencyDlg.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/strings/StringTable.h"
#include "tests/sound/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using vmtest::WaitUntil;

// A block of 512 samples, all \a value but the first \a peak.
QByteArray Block(std::int16_t value, std::int16_t peak)
{
    // The first sample is set apart so that a test can choose the loudest sample and the rest
    // separately. The result is 1024 bytes, 512 samples of two bytes in the machine's byte order,
    // and QByteArray copies them, so the vector may go.
    std::vector<std::int16_t> samples(512, value);
    samples[0] = peak;
    return QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * 2));
}

// Processes events until \a done holds.
bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
    // Events are processed before each test of the condition, because the dialogs get their
    // messages and timer ticks on this thread. Without that the meter and the reports would not
    // move while a test waits.
    return WaitUntil([&] {
        QCoreApplication::processEvents();
        return done();
    }, ms);
}

// The owner of the adjust dialog: counts WM_VIDEO_ADJUSTED.
class AdjustOwner : public CMessageReceiver<QWidget>
{
public:
    // The edit gives a test somewhere outside the dialog to put the focus. As a child of this
    // widget it is deleted with it.
    AdjustOwner() : edit(new QLineEdit(this))
    {
        setGeometry(100, 100, 400, 300);
        // The message only says that something changed. The values are read from the dialog's
        // members when it is handled, so a report shows what those hold by then, not what each
        // slider move set.
        m_messages.On(WM_VIDEO_ADJUSTED, [this](const AppMessageEvent& event) {
            reports.push_back({dialog ? dialog->m_Brightness : -1, dialog ? dialog->m_Contrast : -1});
            EXPECT_EQ(event.wParam(), 0u);
            return 0;
        });
    }
    QLineEdit* edit;
    // Not owned. A test that looks at the values in the reports sets it before the first message
    // can come; left null, a report reads -1, -1.
    CVideoAdjustDlg* dialog = nullptr;
    std::vector<std::pair<int, int>> reports;
};

// Switches the texts to Russian while it lives.
class RussianTexts
{
public:
    // The destructor sets English, not whatever was set before, so it fits only tests that
    // otherwise run in English. The dialogs to be checked are made while this lives.
    RussianTexts() { SetUILanguage(LANG_RUSSIAN, SUBLANG_DEFAULT); }
    ~RussianTexts() { SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT); }
};

} // namespace

TEST(MicLevel, TheBitLengthOfTheBlocksPeak)
{
    // The result is the number of bits in the largest magnitude: 16383 is 2^14 - 1 and gives 14,
    // 16384 gives 15. Only -32768, whose magnitude does not fit a 16-bit sample, gives 16. In the
    // last case the first sample is 0 and the peak is the 100 of all the others, 7 bits.
    const struct {
        std::int16_t value, peak;
        int bits;
    } cases[] = {
        {0, 0, 0}, {0, 1, 1}, {0, -1, 1}, {2, -3, 2}, {0, 16383, 14}, {0, 16384, 15},
        {0, 32767, 15}, {0, -32767, 15}, {0, -32768, 16}, {100, 0, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PeakBitLength(Block(c.value, c.peak)), c.bits) << c.value << " " << c.peak;
    // A stray odd byte is no sample.
    QByteArray odd = Block(0, 1);
    // Counted as a sample, 0x7F would give 7 bits; the answer stays 1, from the first sample.
    odd.append(char(0x7F));
    EXPECT_EQ(PeakBitLength(odd), 1);
    EXPECT_EQ(PeakBitLength(QByteArray()), 0);
}

TEST(IpCameraSetupDlg, StoredTextsSelectTheFirstEntryThatBeginsWithThem)
{
    // Declared before the dialog, which holds a pointer to it, so that it is destroyed after it.
    // The other tests with a fake backend keep the same order.
    vmtest::FakeSoundBackend sound;
    CIpCameraSetupDlg dialog(nullptr, &sound);
    // The members are set before show(), which brings them into the controls; accept() brings the
    // controls back into the members.
    dialog.m_Rotation = QStringLiteral("90");
    dialog.m_Compression = QStringLiteral("10");
    dialog.m_Resolution = QStringLiteral("160x120");
    dialog.m_MicLevel = 7;
    dialog.show();
    EXPECT_EQ(dialog.RotationBox()->currentIndex(), -1) << "90 is not offered";
    // Both 10 and 100 begin with the stored text, so the order of the entries decides: the first
    // match wins.
    EXPECT_EQ(dialog.CompressionBox()->currentText(), QStringLiteral("10")) << "not 100";
    EXPECT_EQ(dialog.ResolutionBox()->currentText(), QStringLiteral("160x120 ")) << "the entry, with its blank";
    EXPECT_EQ(dialog.ResolutionBox()->count(), 20);
    EXPECT_EQ(dialog.CompressionBox()->count(), 11);
    EXPECT_EQ(dialog.LevelSlider()->value(), 7);
    // Slider and meter share one scale, bits of peak from 0 to 15, so the switch-on level can be
    // compared with the meter by eye.
    EXPECT_EQ(dialog.LevelSlider()->maximum(), 15);
    EXPECT_EQ(dialog.LevelMeter()->maximum(), 15);

    // A typed resolution is taken as typed.
    dialog.RotationBox()->setCurrentIndex(1);
    // This text is no entry of the list, so accept() has to take the text of the box rather than a
    // selected entry.
    dialog.ResolutionBox()->setEditText(QStringLiteral("1920x1080"));
    dialog.LevelSlider()->setValue(12);
    dialog.accept();
    EXPECT_EQ(dialog.m_Rotation, QStringLiteral("180"));
    EXPECT_EQ(dialog.m_Compression, QStringLiteral("10"));
    EXPECT_EQ(dialog.m_Resolution, QStringLiteral("1920x1080"));
    EXPECT_EQ(dialog.m_MicLevel, 12);

    // Shown again, a stored resolution that no entry begins with shows as it is.
    dialog.show();
    // The member now holds the text typed before the last accept(), so this is the stored value
    // coming back, with no entry selected for it.
    EXPECT_EQ(dialog.ResolutionBox()->currentIndex(), -1);
    EXPECT_EQ(dialog.ResolutionBox()->currentText(), QStringLiteral("1920x1080"));
    dialog.reject();
}

TEST(IpCameraSetupDlg, CancelChangesNothing)
{
    vmtest::FakeSoundBackend sound;
    CIpCameraSetupDlg dialog(nullptr, &sound);
    dialog.m_Rotation = QStringLiteral("0");
    dialog.m_Compression = QStringLiteral("30");
    dialog.m_Resolution = QStringLiteral("704x576");
    dialog.m_MicLevel = 3;
    dialog.show();
    // Each of the four controls is moved off its stored value, so that any one of them written
    // back on cancel would be noticed.
    dialog.RotationBox()->setCurrentIndex(1);
    dialog.CompressionBox()->setCurrentIndex(0);
    dialog.ResolutionBox()->setEditText(QStringLiteral("1x1"));
    dialog.LevelSlider()->setValue(9);
    dialog.reject();
    EXPECT_EQ(dialog.m_Rotation, QStringLiteral("0"));
    EXPECT_EQ(dialog.m_Compression, QStringLiteral("30"));
    EXPECT_EQ(dialog.m_Resolution, QStringLiteral("704x576"));
    EXPECT_EQ(dialog.m_MicLevel, 3);
}

TEST(IpCameraSetupDlg, TheMeterShowsTheBitLengthOfEachBlocksPeak)
{
    vmtest::FakeSoundBackend sound;
    CIpCameraSetupDlg dialog(nullptr, &sound);
    dialog.show();
    ASSERT_TRUE(dialog.IsListening());
    // The checks below go through this pointer, so the test stops here if no input was opened.
    ASSERT_TRUE(sound.last);
    EXPECT_EQ(sound.last->device, QStringLiteral("default"));
    EXPECT_EQ(sound.last->format.nSamplesPerSec, 8000u);
    EXPECT_EQ(sound.last->format.nChannels, 1);
    EXPECT_EQ(sound.last->format.wBitsPerSample, 16);
    // 512 frames of one 16-bit channel are 1024 bytes. At 8000 frames a second a block lasts 64
    // ms, so the meter gets some 15 values a second.
    EXPECT_EQ(sound.last->periodFrames, 512u) << "blocks of 1024 bytes";

    QProgressBar* meter = dialog.LevelMeter();
    const struct {
        std::int16_t peak;
        int shown;
    } steps[] = {{1, 1}, {32767, 15}, {0, 0}, {-32768, 15} /* 16 bits: full */, {300, 9}};
    // Each expected value differs from the one before it, so a wait cannot be satisfied by what
    // the previous block left. 300 lies between 256 and 511 and so has 9 bits, and it comes last
    // because the check after closing expects that 9.
    for (const auto& step : steps) {
        sound.Push(Block(0, step.peak));
        EXPECT_TRUE(WaitFor([&] { return meter->value() == step.shown; })) << step.peak;
    }

    // However it ends, the input is closed; a late notice is dropped.
    dialog.reject();
    EXPECT_FALSE(dialog.IsListening());
    EXPECT_TRUE(sound.last->closed);
    // Sent by hand, as a block's notice still in the queue when the dialog closed would arrive.
    // The meter must keep the last value, 9.
    postAppMessage(&dialog, WM_AUDIO_BLOCK, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(meter->value(), 9);
}

TEST(IpCameraSetupDlg, WithoutASoundInputTheMeterStaysAtZeroAndTheDialogWorks)
{
    soundtest::WaveLogFile log;
    vmtest::FakeSoundBackend sound;
    sound.refusals = 2; // the open and its retry
    CIpCameraSetupDlg dialog(nullptr, &sound);
    dialog.m_Compression = QStringLiteral("50");
    dialog.show();
    EXPECT_FALSE(dialog.IsListening());
    EXPECT_EQ(dialog.LevelMeter()->value(), 0);
    // No input is open here, so the handler has no block to read when this notice arrives.
    postAppMessage(&dialog, WM_AUDIO_BLOCK, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.LevelMeter()->value(), 0);
    dialog.CompressionBox()->setCurrentIndex(2);
    dialog.accept();
    EXPECT_EQ(dialog.m_Compression, QStringLiteral("20"));
    // Two attempts were refused but only one failure is logged: the retry belongs to the same
    // open.
    EXPECT_EQ(log.Text().count(QStringLiteral("WaveIn::Open failed")), 1) << log.Text().toStdString();
}

TEST(IpCameraSetupDlg, DestroyedWhileListeningItClosesTheInput)
{
    vmtest::FakeSoundBackend sound;
    std::shared_ptr<vmtest::FakeSoundState> stream;
    {
        // On the heap, so that the test picks the moment of destruction, with no accept() or
        // reject() before it.
        auto* dialog = new CIpCameraSetupDlg(nullptr, &sound);
        dialog->show();
        // A shared pointer of the test's own, so that the stream's state can still be read once
        // the dialog is gone.
        stream = sound.last;
        sound.Push(Block(0, 5));
        sound.Push(Block(0, 6));
        // WaitUntil rather than WaitFor: this condition processes no events, so the notices of the
        // two blocks are not handed to the dialog by it and can still be queued at the delete.
        ASSERT_TRUE(WaitUntil([&] { return sound.InputTaken(); }));
        delete dialog; // notices still queued for it go with it
    }
    EXPECT_TRUE(stream->closed);
    // A notice that had outlived the dialog would be delivered here, to a destroyed object. Qt
    // drops the events posted to an object when it is destroyed.
    QCoreApplication::processEvents();
}

TEST(CameraLoginDlg, OkTakesTheTypedTextsAndCancelKeepsTheOld)
{
    CCameraLoginDlg dialog;
    dialog.m_UserName = QStringLiteral("root");
    dialog.m_Password = QStringLiteral("pass");
    dialog.show();
    EXPECT_EQ(dialog.UserNameEdit()->text(), QStringLiteral("root"));
    EXPECT_EQ(dialog.PasswordEdit()->text(), QStringLiteral("pass"));
    EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Normal) << "shown in plain characters";
    dialog.UserNameEdit()->setText(QStringLiteral("admin"));
    dialog.PasswordEdit()->setText(QStringLiteral("secret"));
    dialog.reject();
    EXPECT_EQ(dialog.m_UserName, QStringLiteral("root"));
    EXPECT_EQ(dialog.m_Password, QStringLiteral("pass"));
    dialog.show();
    // The same texts as before the cancel, so the only difference between the two rounds is how
    // the dialog ends.
    dialog.UserNameEdit()->setText(QStringLiteral("admin"));
    dialog.PasswordEdit()->setText(QStringLiteral("secret"));
    dialog.accept();
    EXPECT_EQ(dialog.m_UserName, QStringLiteral("admin"));
    EXPECT_EQ(dialog.m_Password, QStringLiteral("secret"));
}

TEST(VideoLatencyDlg, TheCheckBoxShowsOnlyWhenAskedAndOkTakesWholeNumbers)
{
    // The constructor's argument decides about the check box: 0 leaves it out of sight, 1 shows
    // it. It is tested after show(), since no child widget is visible before its window is.
    CVideoLatencyDlg settings(0);
    settings.m_VideoLatency = 120;
    settings.show();
    EXPECT_FALSE(settings.ApplyToAllBox()->isVisible());
    EXPECT_EQ(settings.VideoLatencyEdit()->text(), QStringLiteral("120"));
    EXPECT_EQ(settings.AudioLatencyEdit()->text(), QStringLiteral("0"));
    settings.reject();

    CVideoLatencyDlg player(1);
    player.m_VideoLatency = 40;
    player.m_AudioLatency = -15;
    player.show();
    EXPECT_TRUE(player.ApplyToAllBox()->isVisible());
    EXPECT_FALSE(player.ApplyToAllBox()->isChecked());
    EXPECT_EQ(player.ApplyToAllBox()->text(), QStringLiteral("Apply to all video segments"));

    // Cancel changes nothing.
    player.VideoLatencyEdit()->setText(QStringLiteral("999"));
    player.ApplyToAllBox()->setChecked(true);
    player.reject();
    EXPECT_EQ(player.m_VideoLatency, 40);
    EXPECT_EQ(player.m_ApplyToAll, 0);

    player.show();
    // One box is bad and the other good: 2.5 is refused, while the blanks around -70 do no harm.
    player.VideoLatencyEdit()->setText(QStringLiteral("2.5"));
    player.AudioLatencyEdit()->setText(QStringLiteral(" -70 "));
    player.ApplyToAllBox()->setChecked(true);
    {
        CScriptedPrompts prompts;
        // The answer is set up before accept(), because the message box opens and has to be
        // answered inside that call.
        prompts.ExpectMessageBox(QStringLiteral("whole number"), IDOK);
        player.accept();
        EXPECT_TRUE(prompts.AllAnswered());
    }
    EXPECT_TRUE(player.isVisible()) << "a box without a whole number keeps the dialog open";
    EXPECT_EQ(player.m_VideoLatency, 40);
    // Only the bad box is corrected. The audio text and the check mark are still those set before
    // the refused accept(), and they are taken now.
    player.VideoLatencyEdit()->setText(QStringLiteral("250"));
    player.accept();
    EXPECT_FALSE(player.isVisible());
    EXPECT_EQ(player.m_VideoLatency, 250);
    EXPECT_EQ(player.m_AudioLatency, -70);
    EXPECT_EQ(player.m_ApplyToAll, 1);
}

TEST(VideoDialogs, TextsInBothLanguages)
{
    // Compares the whole text, so a trailing blank, as in "Image rotation ", is part of what is
    // checked. Labels at any depth are found.
    const auto label = [](QWidget& dialog, const QString& text) {
        for (const QLabel* l : dialog.findChildren<QLabel*>()) {
            if (l->text() == text)
                return true;
        }
        return false;
    };
    {
        vmtest::FakeSoundBackend sound;
        CIpCameraSetupDlg setup(nullptr, &sound);
        CCameraLoginDlg login;
        CVideoLatencyDlg latency(1);
        CVideoAdjustDlg adjust;
        EXPECT_EQ(setup.windowTitle(), QStringLiteral("IP-Camera setup"));
        EXPECT_TRUE(label(setup, QStringLiteral("Image rotation ")));
        EXPECT_TRUE(label(setup, QStringLiteral("Doctor microphone switch on level")));
        EXPECT_EQ(login.windowTitle(), QStringLiteral("Eneter name and password"));
        EXPECT_TRUE(label(login, QStringLiteral("User name")));
        EXPECT_EQ(latency.windowTitle(), QStringLiteral("Video and audio latency"));
        EXPECT_TRUE(label(latency, QStringLiteral("Audio latency (ms)")));
        EXPECT_TRUE(label(adjust, QStringLiteral("Brightness")));
        EXPECT_EQ(adjust.ResetButton()->text(), QStringLiteral("Reset"));
    }
    // Set before the dialogs below are made, since the texts are already in place without a
    // show(). Being declared first it is destroyed last, so English returns after these dialogs
    // have gone.
    RussianTexts russian;
    vmtest::FakeSoundBackend sound;
    CIpCameraSetupDlg setup(nullptr, &sound);
    CCameraLoginDlg login;
    CVideoLatencyDlg latency(1);
    CVideoAdjustDlg adjust;
    EXPECT_EQ(setup.windowTitle(), QStringLiteral("Настройка сетевой видеокамеры"));
    EXPECT_EQ(login.windowTitle(), QStringLiteral("Введите имя и пароль"));
    EXPECT_EQ(latency.windowTitle(), QStringLiteral("Задерки видео и звука"));
    EXPECT_TRUE(label(latency, QStringLiteral("Задержка видео (мс)")));
    EXPECT_EQ(latency.ApplyToAllBox()->text(), QStringLiteral("Применить ко всем видеосегментам"));
    EXPECT_TRUE(label(adjust, QStringLiteral("Контраст")));
    EXPECT_EQ(adjust.ResetButton()->text(), QStringLiteral("Вернуть"));
    // The button is found by its object name, which is the number of its command: 2 is IDCANCEL.
    EXPECT_EQ(latency.findChild<QPushButton*>(QStringLiteral("2"))->text(), QStringLiteral("Отмена"));
}

TEST(VideoAdjustDlg, MovesWithinOneTickReportOnceWithTheLatestValues)
{
    AdjustOwner owner;
    CVideoAdjustDlg dialog;
    // Set before any slider moves, so that the handler finds the values.
    owner.dialog = &dialog;
    dialog.Create(&owner);
    EXPECT_FALSE(dialog.isVisible()) << "made hidden";
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_EQ(dialog.BrightnessSlider()->maximum(), 255);
    EXPECT_EQ(dialog.ContrastSlider()->value(), 128);

    // Three moves before the next tick can come.
    dialog.BrightnessSlider()->setValue(10);
    dialog.ContrastSlider()->setValue(200);
    dialog.BrightnessSlider()->setValue(30);
    ASSERT_TRUE(WaitFor([&] { return !owner.reports.empty(); }));
    // Three more report intervals, in which a second report for the same moves would have come.
    QTest::qWait(3 * CVideoAdjustDlg::kReportMs);
    EXPECT_EQ(owner.reports, (std::vector<std::pair<int, int>>{{30, 200}}));

    // Reset reports the way back to 128; at 128 it posts nothing.
    QTest::mouseClick(dialog.ResetButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return owner.reports.size() == 2; }));
    EXPECT_EQ(owner.reports.back(), std::make_pair(128, 128));
    QTest::mouseClick(dialog.ResetButton(), Qt::LeftButton);
    QTest::qWait(3 * CVideoAdjustDlg::kReportMs);
    EXPECT_EQ(owner.reports.size(), 2u);
}

TEST(VideoAdjustDlg, ClosedByItsCloseBoxTheOwnersToggleShowsItAtOnce)
{
    AdjustOwner owner;
    owner.show();
    CVideoAdjustDlg dialog;
    dialog.Create(&owner);
    dialog.Show(1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.IsShown());
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.IsShown());
    // The owner's toggle.
    dialog.Show(!dialog.IsShown());
    EXPECT_TRUE(dialog.isVisible());
    // Escape hides it the same way.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_FALSE(dialog.isVisible());
}

TEST(VideoAdjustDlg, HidesHalfASecondAfterTheFocusLeftIt)
{
    AdjustOwner owner;
    owner.show();
    CVideoAdjustDlg dialog;
    dialog.Create(&owner);
    dialog.Show(1);
    if (!QTest::qWaitForWindowActive(&dialog))
        GTEST_SKIP() << "this platform cannot activate windows";
    dialog.BrightnessSlider()->setFocus();
    // Long enough for several report intervals to pass, so that a hide wrongly begun while the
    // focus is inside would show.
    QTest::qWait(3 * CVideoAdjustDlg::kReportMs);
    EXPECT_FALSE(dialog.IsHidePending()) << "the focus is in the dialog";

    // A click into the owner takes the focus there.
    owner.activateWindow();
    if (!QTest::qWaitForWindowActive(&owner))
        GTEST_SKIP() << "this platform cannot activate windows";
    QTest::mouseClick(owner.edit, Qt::LeftButton);
    // Set directly as well, so that the test does not depend on the click alone moving the focus.
    owner.edit->setFocus();
    // The pending hide is caught first, while the dialog is still visible; the return of the focus
    // below has to fall into that time.
    ASSERT_TRUE(WaitFor([&] { return dialog.IsHidePending(); }));
    EXPECT_TRUE(dialog.isVisible());
    // A click back within the half second does not keep it open.
    dialog.activateWindow();
    dialog.BrightnessSlider()->setFocus();
    ASSERT_TRUE(WaitFor([&] { return !dialog.isVisible(); }));
    EXPECT_FALSE(dialog.IsShown());
    // The pending mark goes when the dialog hides.
    EXPECT_FALSE(dialog.IsHidePending());
}

TEST(VideoAdjustDlg, ItsPlacementComesBack)
{
    AdjustOwner owner;
    owner.show();
    QPoint placed;
    {
        CVideoAdjustDlg dialog;
        dialog.Create(&owner);
        dialog.Show(1);
        dialog.move(234, 156);
        // The position is read back instead of expecting 234, 156: move() places the window's
        // frame, while geometry() leaves the frame out, so the two can differ. The dialog is
        // destroyed at the end of this block, before the next one is made.
        placed = dialog.geometry().topLeft();
    }
    CVideoAdjustDlg again;
    again.Create(&owner);
    // The placement is already there after Create(), before the dialog is ever shown.
    EXPECT_EQ(again.geometry().topLeft(), placed);
    EXPECT_FALSE(again.isVisible());
}

// The default input of real ALSA, defined in the test's ~/.asoundrc as a
// file plugin device that reads a tone.
TEST(IpCameraSetupDlgAlsa, AToneOnTheDefaultInputMovesTheMeter)
{
    const QString folder = vmtest::MakeTempFolder(QStringLiteral("alsa"));
    std::vector<std::int16_t> tone(16000);
    // Two seconds of 440 Hz at 8000 samples a second. A block of 512 samples holds about 28
    // periods, so wherever it starts its peak is close to 6000, within the 4096 to 8191 that take
    // 13 bits.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::int16_t(std::lround(6000 * std::sin(2 * M_PI * 440.0 * double(i) / 8000.0)));
    QFile in(folder + QStringLiteral("/tone.raw"));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(reinterpret_cast<const char*>(tone.data()), qint64(tone.size() * 2));
    in.close();
    QFile rc(QDir::homePath() + QStringLiteral("/.asoundrc"));
    // Opening for writing replaces any .asoundrc in the home folder, so the test has to run with a
    // home of its own.
    ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
    // The exclamation mark makes this definition replace the default device instead of adding to
    // it. Reads are filled from infile; the null slave stands in for hardware, so no sound card is
    // needed.
    rc.write("pcm.!default {\n  type file\n  slave.pcm \"null\"\n  format \"raw\"\n  file \"" +
             folder.toLocal8Bit() + "/copy.raw\"\n  infile \"" + folder.toLocal8Bit() + "/tone.raw\"\n}\n");
    // Closed before the dialog opens its input, so that the whole definition is on disk when ALSA
    // reads it.
    rc.close();

    // Made without a backend, unlike in the tests above, so it opens the real default input.
    CIpCameraSetupDlg dialog;
    dialog.show();
    ASSERT_TRUE(dialog.IsListening());
    // 6000 has 13 bits.
    EXPECT_TRUE(WaitFor([&] { return dialog.LevelMeter()->value() == 13; }));
    dialog.reject();
    EXPECT_FALSE(dialog.IsListening());
}
