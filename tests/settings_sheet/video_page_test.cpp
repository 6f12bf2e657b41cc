// The video page on a fake machine of two identical cameras (one with its
// own sound) and two sound cards: what it lists and preselects, what Apply
// writes into each camera's section and what it refuses, the dialogs it
// opens, and a capture window that then records with those values.

#include "capture/CaptureSettings.h"
#include "capture/ui/CIpCameraSetupDlg.h"
#include "capture/ui/CVideoLatencyDlg.h"
#include "capture/ui/CWndCapture2.h"
#include "core/messages/AppMessages.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/messages/UpdateHints.h"
#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "model/AppServices.h"
#include "model/ui/CScriptedDialogs.h"
#include "platform/media/MediaReader.h"
#include "platform/sound/WaveIn.h"
#include "shell/ui/CCustDlg.h"
#include "shell/ui/CCustVideoRec.h"
#include "simulators/SimCameraSystem.h"
#include "tests/capture_ui/CaptureWindowTestSupport.h"
#include "tests/support/FakeSoundBackend.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>

namespace {

// Tests the video page without hardware: a camera system that only lists devices, a fake sound
// backend, and callbacks that record what the page asks for. A test writes profile values, makes
// the page, puts it in a sheet, works its controls by id, and after Apply reads the two cameras'
// sections back. Because pages load their values when they are initialized, the profile has to be
// written before the page is made. The last test goes further: it applies values for a simulated
// camera, records with a capture window that reads them from the profile, and opens the resulting
// file.
class FakeCameras final : public CameraSystem
{
public:
    QList<CameraDeviceInfo> VideoDevices() override { return devices; }
    QStringList SoundDevices() override { return sounds; }
    // From here on the answers are empty: the page under test needs the device lists, and its
    // format button goes to a callback of the fixture instead.
    QList<CaptureFormatGroup> Formats(const CameraDeviceInfo&) override { return {}; }
    QList<CameraControl> Controls(const CameraDeviceInfo&) override { return {}; }
    bool SetControl(const CameraDeviceInfo&, quint32, int) override { return false; }
    CameraCrossbar GetCrossbar(const CameraDeviceInfo&) override { return {}; }
    void SetCrossbar(const CameraDeviceInfo&, const CameraCrossbar&) override {}
    CameraOpenRequest VideoRequest(const CameraDeviceInfo&, const CaptureFormat&) override { return {}; }

    // Both have the same name and differ in path and in the field after it, which forces the page
    // to tell them apart. The second also names a sound device, which makes it the camera with its
    // own sound.
    QList<CameraDeviceInfo> devices{
        {QStringLiteral("USB Camera"), QStringLiteral("/dev/video0"), QStringLiteral("usb-1"), {}, {}},
        {QStringLiteral("USB Camera"), QStringLiteral("/dev/video2"), QStringLiteral("usb-2"),
         QStringLiteral("hw:CARD=Camera"), {}},
    };
    // Deliberately out of order: the page is expected to list A before B.
    QStringList sounds{QStringLiteral("Sound Card B"), QStringLiteral("Sound Card A")};
};

QStringList Items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

// "-" comes back for a value that was never written, which keeps it apart from a stored empty
// string, the form in which "no audio" is kept.
QString Stored(int camera, const char* name)
{
    return GetProfileString(CaptureSettings::SectionOf(camera), QString::fromLatin1(name), QStringLiteral("-"));
}

// Here -1 means never written, so a test must not store -1 and expect to tell the two apart. Other
// negative values, such as a latency of -45, are fine.
int StoredInt(int camera, const QString& name)
{
    return GetProfileInt(CaptureSettings::SectionOf(camera), name, -1);
}

class VideoPage : public ::testing::Test
{
protected:
    void TearDown() override { SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT); }

    // Makes a page that has already read the profile; values written later do not show in it. It
    // points to the fixture's cameras and sound and its callbacks capture the fixture, so it must
    // be gone before the fixture is. The tests hand it to a sheet.
    CCustVideoRec* MakePage()
    {
        CCustVideoRec::Services s;
        s.cameras = &cameras;
        s.sound = &sound;
        s.updateAllViews = [this](int hint) { hints.push_back(hint); };
        s.configureFormat = [this](const QString& device, QWidget*, const QString& section) {
            // Device and section are joined with a bar, so one string shows both which camera was
            // meant and where its form is to be kept.
            formats.append(device + u'|' + section);
            return 1;
        };
        auto* page = new CCustVideoRec(std::move(s));
        page->EnsureInitialized();
        return page;
    }

    template <class W>
    static W* Control(CCustVideoRec* page, int id)
    {
        // A missing control is reported with its id, but null is still returned, so a caller that
        // uses it at once crashes after that message.
        W* widget = page->findChild<W*>(QString::number(id));
        EXPECT_TRUE(widget) << id;
        return widget;
    }
    static QComboBox* Video(CCustVideoRec* page, int camera)
    {
        return Control<QComboBox>(page, CCustVideoRec::kIds[camera].video);
    }
    static QComboBox* Sound(CCustVideoRec* page, int camera)
    {
        return Control<QComboBox>(page, CCustVideoRec::kIds[camera].sound);
    }
    // Chooses the video list's entry as a user does.
    static void ChooseVideo(CCustVideoRec* page, int camera, int index)
    {
        Video(page, camera)->setCurrentIndex(index);
        // Qt sends this signal when a user picks an entry, not when code sets the index. Without
        // it the page would not refill the sound list for the new camera.
        Q_EMIT Video(page, camera)->activated(index);
    }
    // The entry of the camera with (or without) its own sound.
    static int CameraEntry(CCustVideoRec* page, int camera, bool ownSound)
    {
        QComboBox* video = Video(page, camera);
        // Starts at 1 because entry 0 is the one of no video, whose data says nothing about a
        // camera.
        for (int i = 1; i < video->count(); ++i) {
            // An entry's data is 0 for a camera without sound of its own and another number for
            // one with it.
            if ((video->itemData(i).toInt() != 0) == ownSound)
                return i;
        }
        return -1;
    }

    FakeCameras cameras;
    vmtest::FakeSoundBackend sound;
    std::vector<int> hints;
    QStringList formats;
};

TEST_F(VideoPage, OpeningListsTheDevicesAndShowsTheStoredChoices)
{
    // "null" is what the page stores when no video was chosen on purpose, and it selects entry 0.
    // A camera that was never set up is stored as an empty name instead.
    WriteProfileString("VideoCapture", "VideoDeviceName", "null");
    // Camera 2's devices are gone: they stay as the text they were.
    WriteProfileString("VideoCapture_1", "VideoDeviceName", "Old Camera");
    WriteProfileString("VideoCapture_1", "AudioDeviceName", "Old Mic");
    // 0 selects the stream size radio for camera 2. Camera 1 has no such value and so shows the
    // default, the quality radio.
    WriteProfileInt("VideoCapture_1", "bVBR", 0);
    WriteProfileInt("VideoCapture_1", "AudioStereo", 1);
    WriteProfileInt("VideoCapture_1", "AudioFS", 16000);
    // The values above must be in the profile by now, since MakePage reads them.
    CCustDlg sheet(CCustVideoRec::IDD, {MakePage()});
    auto* page = static_cast<CCustVideoRec*>(sheet.GetActivePage());

    // The identical cameras are told apart by their suffixes; the first
    // entry is the one of no video.
    const QStringList videos = Items(Video(page, 0));
    ASSERT_EQ(videos.size(), 3);
    EXPECT_EQ(videos[0], "Do not use video");
    EXPECT_TRUE(videos[1].startsWith("USB Camera (") && videos[2].startsWith("USB Camera ("));
    EXPECT_NE(videos[1], videos[2]);
    // The data that CameraEntry relies on: 2 for the camera with its own sound, 0 for the other.
    EXPECT_EQ(Video(page, 0)->itemData(CameraEntry(page, 0, true)).toInt(), 2);
    EXPECT_EQ(Video(page, 0)->itemData(CameraEntry(page, 0, false)).toInt(), 0);
    EXPECT_EQ(Video(page, 0)->currentIndex(), 0);
    // Sorted by name after the fixed first entry, although the system reported B first.
    EXPECT_EQ(Items(Sound(page, 0)), (QStringList{"no audio", "Sound Card A", "Sound Card B"}));
    EXPECT_EQ(Sound(page, 0)->currentText(), "no audio");
    const CCustVideoRec::ControlIds& one = CCustVideoRec::kIds[0];
    // Camera 1 has only a device name stored, so from here on its defaults show: quality 80,
    // stream size 300, mono, 8000.
    EXPECT_TRUE(Control<QRadioButton>(page, one.qualityRadio)->isChecked());
    EXPECT_EQ(Control<QLineEdit>(page, one.quality)->text(), "80");
    EXPECT_TRUE(Control<QLineEdit>(page, one.quality)->isEnabled());
    EXPECT_EQ(Control<QLineEdit>(page, one.streamSize)->text(), "300");
    // The box of the radio that is not chosen keeps its number but is disabled.
    EXPECT_FALSE(Control<QLineEdit>(page, one.streamSize)->isEnabled());
    EXPECT_TRUE(Control<QRadioButton>(page, one.mono)->isChecked());
    EXPECT_EQ(Control<QComboBox>(page, one.rate)->currentText(), "8000");

    // A device that is gone has no entry to select, so the index is -1 and the name stands in the
    // edit line alone.
    EXPECT_EQ(Video(page, 1)->currentIndex(), -1);
    EXPECT_EQ(Video(page, 1)->currentText(), "Old Camera");
    EXPECT_EQ(Sound(page, 1)->currentText(), "Old Mic");
    const CCustVideoRec::ControlIds& two = CCustVideoRec::kIds[1];
    EXPECT_TRUE(Control<QRadioButton>(page, two.streamRadio)->isChecked());
    EXPECT_FALSE(Control<QLineEdit>(page, two.quality)->isEnabled());
    EXPECT_TRUE(Control<QRadioButton>(page, two.stereo)->isChecked());
    EXPECT_EQ(Control<QComboBox>(page, two.rate)->currentText(), "16000");
    // The radio pairs switch the boxes.
    Control<QRadioButton>(page, two.qualityRadio)->click();
    EXPECT_TRUE(Control<QLineEdit>(page, two.quality)->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(page, two.streamSize)->isEnabled());
    // The quality pair and the mono and stereo pair must be separate groups; in one group the
    // click above would have cleared stereo.
    EXPECT_TRUE(Control<QRadioButton>(page, two.stereo)->isChecked());

    ASSERT_TRUE(sheet.OnApply());
    // "null" survives a round through the page and is not turned into the text of entry 0.
    EXPECT_EQ(Stored(0, "VideoDeviceName"), "null");
    EXPECT_EQ(Stored(0, "AudioDeviceName"), "");
    // Applying while a device is unplugged must not lose its name, or the camera would have to be
    // chosen again when it is back.
    EXPECT_EQ(Stored(1, "VideoDeviceName"), "Old Camera");
    EXPECT_EQ(Stored(1, "AudioDeviceName"), "Old Mic");
    // Was 0 above; the click on the quality radio made it 1.
    EXPECT_EQ(StoredInt(1, "bVBR"), 1);
}

TEST_F(VideoPage, ACameraWithItsOwnSoundOffersAndPreselectsItsName)
{
    CCustVideoRec* page = MakePage();
    CCustDlg sheet(CCustVideoRec::IDD, {page});
    const int own = CameraEntry(page, 1, true);
    // The list's text with its suffix, not the bare "USB Camera". The sound entry and both stored
    // names use this same text.
    const QString name = Video(page, 1)->itemText(own);
    ChooseVideo(page, 1, own);
    // The camera's own sound comes after the sorted sound cards, not among them.
    EXPECT_EQ(Items(Sound(page, 1)), (QStringList{"no audio", "Sound Card A", "Sound Card B", name}));
    EXPECT_EQ(Sound(page, 1)->currentText(), name);
    // Camera 1's list is its own.
    EXPECT_EQ(Sound(page, 0)->count(), 3);

    // The other camera has none: its list lacks the name, and a sound card
    // chosen before stays chosen.
    Sound(page, 1)->setCurrentIndex(Sound(page, 1)->findText("Sound Card B"));
    // The list is filled again here, so the choice has to be carried over by its text.
    ChooseVideo(page, 1, CameraEntry(page, 1, false));
    EXPECT_EQ(Items(Sound(page, 1)), (QStringList{"no audio", "Sound Card A", "Sound Card B"}));
    EXPECT_EQ(Sound(page, 1)->currentText(), "Sound Card B");

    // Going back to the camera with sound replaces Sound Card B by the camera's own name. Only a
    // camera without sound leaves the earlier choice alone.
    ChooseVideo(page, 1, own);
    ASSERT_TRUE(sheet.OnApply());
    EXPECT_EQ(Stored(1, "VideoDeviceName"), name);
    EXPECT_EQ(Stored(1, "AudioDeviceName"), name);
    // Empty and not "-": Apply writes both sections, also that of the camera nobody touched.
    EXPECT_EQ(Stored(0, "VideoDeviceName"), "");
}

TEST_F(VideoPage, ApplyBringsQualityAndStreamSizeWithinTheirLimitsAndWritesEachSection)
{
    // Quality is held between 10 and 90, stream size between 10 and 300. As with the band texts
    // the leading number counts: "50 %" is 50 and "250kB" is 250. Text without a number ends at
    // the lower limit, and 99999999999999, too large for an int, must end at 300 and not wrap to
    // something small.
    const struct {
        const char* quality;
        const char* stream;
        int storedQuality;
        int storedStream;
    } cases[] = {
        {"95", "2000", 90, 300}, {"5", "0", 10, 10},  {"100", "3001", 90, 300},
        {"50 %", "250kB", 50, 250}, {"abc", "", 10, 10}, {"-20", "99999999999999", 10, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        // The check at the end of the round expects exactly one hint, so those of the round before
        // have to go.
        hints.clear();
        // From the second round on, this page opens with what the last one stored, so each round
        // sets every control it checks for camera 2.
        CCustVideoRec* page = MakePage();
        CCustDlg sheet(CCustVideoRec::IDD, {page});
        const CCustVideoRec::ControlIds& two = CCustVideoRec::kIds[1];
        Control<QLineEdit>(page, two.quality)->setText(QString::fromLatin1(c.quality));
        Control<QLineEdit>(page, two.streamSize)->setText(QString::fromLatin1(c.stream));
        // One of the two boxes is now disabled, yet the text of both is brought within limits and
        // stored.
        Control<QRadioButton>(page, two.streamRadio)->click();
        Control<QCheckBox>(page, two.deinterlace)->setChecked(true);
        Control<QRadioButton>(page, two.stereo)->click();
        Control<QComboBox>(page, two.rate)->setEditText("22050");
        // Must come before the sound card is chosen, because choosing a camera fills the sound
        // list again and may change what is selected.
        ChooseVideo(page, 1, CameraEntry(page, 1, false));
        Sound(page, 1)->setCurrentIndex(Sound(page, 1)->findText("Sound Card A"));
        ASSERT_TRUE(sheet.OnApply());

        // Camera 2's section holds what its controls show...
        EXPECT_EQ(Stored(1, "VideoDeviceName"), Video(page, 1)->currentText());
        EXPECT_EQ(Stored(1, "AudioDeviceName"), "Sound Card A");
        EXPECT_EQ(StoredInt(1, "VideoQuality"), c.storedQuality);
        EXPECT_EQ(StoredInt(1, "kByteSec"), c.storedStream);
        EXPECT_EQ(StoredInt(1, "bVBR"), 0);
        EXPECT_EQ(StoredInt(1, "AudioFS"), 22050);
        EXPECT_EQ(StoredInt(1, "AudioStereo"), 1);
        EXPECT_EQ(StoredInt(1, "Deinterlace"), 1);
        // ...and camera 1's its untouched defaults, no audio as no name.
        EXPECT_EQ(Stored(0, "VideoDeviceName"), "");
        EXPECT_EQ(Stored(0, "AudioDeviceName"), "");
        EXPECT_EQ(StoredInt(0, "VideoQuality"), 80);
        EXPECT_EQ(StoredInt(0, "kByteSec"), 300);
        EXPECT_EQ(StoredInt(0, "bVBR"), 1);
        EXPECT_EQ(StoredInt(0, "AudioFS"), 8000);
        // One hint for the whole Apply, although two sections were written.
        EXPECT_EQ(hints, std::vector<int>{int(HINT_VIDEO_SETTINGS)});
    }
    // What the capture window of camera 2 reads.
    const CaptureSettings read = CaptureSettings::Load(1);
    EXPECT_EQ(read.section, "VideoCapture_1");
    EXPECT_EQ(read.videoQuality, 10);
    EXPECT_EQ(read.kByteSec, 300);
    EXPECT_EQ(read.audioFS, 22050);
}

TEST_F(VideoPage, ARateThatIsNoWholeNumberFromOneTo192000KeepsThePageInBothLanguages)
{
    const struct {
        WORD language;
        const char* message;
    } languages[] = {{LANG_ENGLISH, "Please enter an integer between 1 and 192000."},
                     {LANG_RUSSIAN, "Введите целое число от 1 до 192000."}};
    for (const auto& l : languages) {
        SetUILanguage(l.language, SUBLANG_DEFAULT);
        CScriptedPrompts prompts(vmtest::FailTest);
        CCustVideoRec* page = MakePage();
        CCustDlg sheet(CCustVideoRec::IDD, {page});
        // Shown so that isVisible can tell whether OnOK closed the sheet; one never shown would be
        // invisible in either case.
        sheet.show();
        // -1 in the first round, where nothing is stored yet, and 192000 in the second, left by
        // the first.
        const int before = StoredInt(1, "AudioFS");
        QComboBox* rate = Control<QComboBox>(page, CCustVideoRec::kIds[1].rate);
        // No number, zero, a negative, one above the limit, and a fraction. Unlike quality and
        // stream size, a wrong rate is refused and not moved to the nearest limit.
        for (const char* typed : {"abc", "0", "-8000", "192001", "8000.5"}) {
            SCOPED_TRACE(typed);
            prompts.ExpectMessageBox(QString::fromUtf8(l.message), IDOK);
            rate->setEditText(QString::fromLatin1(typed));
            sheet.OnOK();
            EXPECT_TRUE(sheet.isVisible());
            EXPECT_EQ(sheet.GetActivePage(), page);
        }
        // Five refused attempts must not have told the views anything.
        EXPECT_TRUE(hints.empty());
        EXPECT_EQ(StoredInt(1, "AudioFS"), before);
        // Blanks around the number are accepted, and so is the upper limit itself.
        rate->setEditText(" 192000 ");
        EXPECT_TRUE(sheet.OnApply());
        EXPECT_EQ(StoredInt(1, "AudioFS"), 192000);
        EXPECT_TRUE(prompts.AllAnswered());
        // The second language expects an empty list after its own refusals.
        hints.clear();
    }
}

TEST_F(VideoPage, CancelWritesNothing)
{
    CCustVideoRec* page = MakePage();
    CCustDlg sheet(CCustVideoRec::IDD, {page});
    ChooseVideo(page, 0, CameraEntry(page, 0, true));
    Control<QLineEdit>(page, CCustVideoRec::kIds[0].quality)->setText("50");
    Control<QCheckBox>(page, CCustVideoRec::kIds[0].deinterlace)->setChecked(true);
    // Makes sure there is something to throw away; otherwise the checks below would pass on a page
    // that noticed no change.
    EXPECT_TRUE(page->IsModified());
    sheet.OnCancel();
    for (int camera : {0, 1}) {
        // "-" here and -1 below mean that the value does not exist at all. Writing even a default
        // on Cancel would fail.
        for (const char* name : {"VideoDeviceName", "AudioDeviceName"})
            EXPECT_EQ(Stored(camera, name), "-");
        for (const char* name : {"VideoQuality", "kByteSec", "bVBR", "AudioFS", "AudioStereo", "Deinterlace"})
            EXPECT_EQ(StoredInt(camera, QString::fromLatin1(name)), -1);
    }
    EXPECT_TRUE(hints.empty());
}

TEST_F(VideoPage, VideoFormatSetsUpANetworkCameraOrTheFormOfALocalOne)
{
    // The login stays the capture window's: the page neither shows nor writes it.
    WriteProfileString("VideoCapture_1", "user_name", "ward");
    WriteProfileString("VideoCapture_1", "password", "s3cret-login");
    CCustVideoRec* page = MakePage();
    CCustDlg sheet(CCustVideoRec::IDD, {page});
    QComboBox* video = Video(page, 1);
    QPushButton* format = Control<QPushButton>(page, CCustVideoRec::kIds[1].format);

    // The dialogs are modal, so each function queued here runs inside the click that opens its
    // dialog and has to close it by accept or reject.
    CScriptedDialogs dialogs(vmtest::FailTest);
    // A host name and a plain address, both with a port. "USB Cam v2.0" below has a dot too but
    // must count as a local camera.
    for (const char* address : {"cam-3.ward.local:8080", "127.0.0.1:8090"}) {
        SCOPED_TRACE(address);
        video->setEditText(QString::fromLatin1(address));
        dialogs.Expect(CCustVideoRec::IDD_IPCAMERA_SETUP, [](QDialog& d) {
            // The cast relies on the id given to Expect, which stands for this dialog class.
            auto& setup = static_cast<CIpCameraSetupDlg&>(d);
            // The stored values, or their defaults, are shown.
            EXPECT_EQ(setup.CompressionBox()->currentText(), "10");
            EXPECT_EQ(setup.RotationBox()->currentText(), "0");
            EXPECT_EQ(setup.ResolutionBox()->currentText(), "704x576");
            EXPECT_EQ(setup.LevelSlider()->value(), 8);
            // Cancel changes nothing.
            setup.CompressionBox()->setCurrentIndex(setup.CompressionBox()->findText("50"));
            d.reject();
        });
        format->click();
        EXPECT_TRUE(dialogs.AllRun());
        // 50 was selected before the reject but not stored, so the second address opens with the
        // default of 10 again.
        EXPECT_EQ(Stored(1, "ImageCompression"), "-");
    }
    dialogs.Expect(CCustVideoRec::IDD_IPCAMERA_SETUP, [](QDialog& d) {
        auto& setup = static_cast<CIpCameraSetupDlg&>(d);
        setup.CompressionBox()->setCurrentIndex(setup.CompressionBox()->findText("30"));
        setup.RotationBox()->setCurrentIndex(setup.RotationBox()->findText("180"));
        // Typed and not picked, since the resolution box can be edited.
        setup.ResolutionBox()->setEditText("1920x1080");
        setup.LevelSlider()->setValue(12);
        d.accept();
    });
    format->click();
    EXPECT_TRUE(dialogs.AllRun());
    // Accepting the dialog writes at once, into camera 2's section; the sheet has not been applied
    // yet.
    EXPECT_EQ(Stored(1, "ImageCompression"), "30");
    EXPECT_EQ(Stored(1, "ImageRotation"), "180");
    EXPECT_EQ(Stored(1, "ImageResolution"), "1920x1080");
    EXPECT_EQ(StoredInt(1, "DoctorMicLevel"), 12);
    EXPECT_EQ(Stored(0, "ImageCompression"), "-");
    // A network camera is set up by its own dialog alone, without the callback for local picture
    // forms.
    EXPECT_TRUE(formats.isEmpty());

    // Local cameras, named as listed or typed, get their picture form;
    // no video gets nothing.
    ChooseVideo(page, 1, CameraEntry(page, 1, true));
    format->click();
    video->setEditText("USB Cam v2.0");
    format->click();
    ChooseVideo(page, 1, 0);
    format->click();
    // The camera chosen from the list is passed on by its bare name, without the suffix the list
    // shows, and the typed one as typed. The third click, with no video chosen, adds nothing.
    EXPECT_EQ(formats, (QStringList{"USB Camera|VideoCapture_1", "USB Cam v2.0|VideoCapture_1"}));

    ASSERT_TRUE(sheet.OnApply());
    // Apply writes to the same section, so this shows that it leaves values it does not know as
    // they were.
    EXPECT_EQ(Stored(1, "user_name"), "ward");
    EXPECT_EQ(Stored(1, "password"), "s3cret-login");
    for (const QLineEdit* edit : page->findChildren<QLineEdit*>())
        EXPECT_FALSE(edit->text().contains("s3cret")) << edit->objectName().toStdString();
}

TEST_F(VideoPage, LatenciesAreKeptUnderValueNamesWithTheDeviceNames)
{
    // The value's name is "VideoLatency ", then the device's name. A latency thus belongs to the
    // device and is found again when that device is chosen later.
    WriteProfileInt("VideoCapture", "VideoLatency Ward cam.local", 33);
    CCustVideoRec* page = MakePage();
    CCustDlg sheet(CCustVideoRec::IDD, {page});
    Video(page, 0)->setEditText("Ward cam.local");
    Sound(page, 0)->setCurrentIndex(Sound(page, 0)->findText("Sound Card A"));
    CScriptedDialogs dialogs(vmtest::FailTest);
    dialogs.Expect(CCustVideoRec::IDD_VIDEO_LATENCY, [](QDialog& d) {
        auto& latency = static_cast<CVideoLatencyDlg&>(d);
        EXPECT_FALSE(latency.ApplyToAllBox()->isVisible());
        // Found under the name typed into the video box. The sound card has no value stored, so
        // its latency shows as 0.
        EXPECT_EQ(latency.VideoLatencyEdit()->text(), "33");
        EXPECT_EQ(latency.AudioLatencyEdit()->text(), "0");
        latency.VideoLatencyEdit()->setText("120");
        // Negative latencies are allowed and must keep their sign through the profile.
        latency.AudioLatencyEdit()->setText("-45");
        d.accept();
    });
    Control<QPushButton>(page, CCustVideoRec::kIds[0].latency)->click();
    EXPECT_TRUE(dialogs.AllRun());
    // Stored when the dialog is accepted, without an Apply of the sheet.
    EXPECT_EQ(StoredInt(0, "VideoLatency Ward cam.local"), 120);
    EXPECT_EQ(StoredInt(0, "AudioLatency Sound Card A"), -45);
    EXPECT_EQ(StoredInt(1, "VideoLatency Ward cam.local"), -1);

    // What the capture window takes for its segments.
    WriteProfileString("VideoCapture", "VideoDeviceName", "Ward cam.local");
    WriteProfileString("VideoCapture", "AudioDeviceName", "Sound Card A");
    const CaptureSettings read = CaptureSettings::Load(0);
    EXPECT_EQ(read.videoLatency, 120);
    EXPECT_EQ(read.audioLatency, -45);
}

using capturetest::Services;
using SegmentView = capturetest::View;

// Follows the values the whole way: page, profile, capture window, segment, and at last the
// recorded file. Only the camera system is shared by page and window; the values pass through the
// profile.
TEST(VideoPageRecording, Camera2RecordsWithTheValuesApplied)
{
    SimCameraSystem system;
    system.AddCamera({.name = "Ward Camera"});
    CCustVideoRec::Services s;
    s.cameras = &system;
    auto* page = new CCustVideoRec(std::move(s));
    CCustDlg sheet(CCustVideoRec::IDD, {page});
    page->EnsureInitialized();
    const CCustVideoRec::ControlIds& two = CCustVideoRec::kIds[1];
    auto* video = page->findChild<QComboBox*>(QString::number(two.video));
    const int camera = video->findText("Ward Camera");
    // Entry 0 is no video and -1 is not found, so a usable camera stands above 0. With a single
    // camera the name carries no suffix and can be looked up as it is.
    ASSERT_GT(camera, 0);
    video->setCurrentIndex(camera);
    Q_EMIT video->activated(camera);
    EXPECT_EQ(page->findChild<QComboBox*>(QString::number(two.sound))->currentText(), "Ward Camera");
    page->findChild<QRadioButton*>(QString::number(two.streamRadio))->click();
    // Both are above their limits, so the segment has to show 300 and 90 if the page's values are
    // really the ones used.
    page->findChild<QLineEdit*>(QString::number(two.streamSize))->setText("2000");
    page->findChild<QLineEdit*>(QString::number(two.quality))->setText("95");
    page->findChild<QCheckBox*>(QString::number(two.deinterlace))->setChecked(true);
    page->findChild<QRadioButton*>(QString::number(two.stereo))->click();
    page->findChild<QComboBox*>(QString::number(two.rate))->setEditText("16000");
    // Applies and closes; the window below must find everything in the profile.
    sheet.OnOK();
    ASSERT_EQ(GetProfileString("VideoCapture_1", "AudioDeviceName"), "Ward Camera");

    // No listening on a sound card the test machine lacks.
    WriteProfileInt("VideoCapture_1", "Listen", 0);
    const QString cache = vmtest::MakeTempFolder();
    Services services(cache);
    SegmentView view;
    // Camera 2, as cameras are counted from 0. The window reads its section when it is set up, so
    // the profile has to be complete before.
    CWndCapture2 window(1, &system);
    ASSERT_TRUE(window.Create(&view));
    // The camera's sound comes a little after its pictures; a file begun
    // before it is ended when it comes and the next one has it.
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] {
        const WaveIn* sound = window.Session().GetSoundSource();
        // A rate of 0 means that the sound's format is not known yet.
        return sound && sound->GetFormat().nSamplesPerSec != 0;
    }));
    window.SetRecord(true);
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return window.Session().GetFramesPushed() >= 50; }));
    window.SetRecord(false);
    // Files are finished after SetRecord returns. Each segment begun must be reported as stopped,
    // and at least one must exist, before the last is looked at.
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] {
        return !window.Session().HasFinishing() && !view.started.empty() && view.stopped.size() == view.started.size();
    }));
    // The last one, because a first file begun before the sound came would have no sound stream.
    const CVideoSegment& segment = *view.stopped.back();
    EXPECT_EQ(segment.m_camera_number, 1);
    // A file begun in the same second as the one before it takes a number after the camera's.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("_\\(1\\)(\\(\\d+\\))?\\.wmv$")).match(segment.m_avi).hasMatch())
        << segment.m_avi.toStdString();
    EXPECT_EQ(segment.m_VideoDeviceName, "Ward Camera");
    EXPECT_EQ(segment.m_AudioDeviceName, "Ward Camera");
    // The values as held within their limits, not the 95 and 2000 that were typed.
    EXPECT_EQ(segment.m_Quality, "90");
    EXPECT_EQ(segment.m_Bitrate, "300");
    EXPECT_EQ(segment.m_Deinterlace, "1");

    MediaReader reader;
    ASSERT_EQ(reader.Open(segment.m_avi), MediaStatus::ok);
    const MediaStreamInfo* audio = reader.GetStream(reader.GetAudioStream());
    // ASSERT, because the stream is used right after and a file without sound gives none.
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->sampleRate, 16000);
    // The stereo radio, seen in the file as two channels.
    EXPECT_EQ(audio->channels, 2);
}

} // namespace
