/*
 * Builds one box of controls per camera and edits that camera's recording settings in m_settings.
 * OnInitDialog lists the devices, loads the stored settings and fills the device boxes;
 * DoDataExchange carries the remaining values to the controls and reads everything back. Choosing
 * a video device rebuilds the sound list of the same camera. OnApply stores both cameras and then
 * notifies the views, while the format and latency dialogs started from the page write their own
 * results.
 */
#include "shell/ui/CCustVideoRec.h"

#include "capture/CaptureDevices.h"
#include "capture/CaptureSettings.h"
#include "capture/ui/CCaptureFormatDlg.h"
#include "capture/ui/CIpCameraSetupDlg.h"
#include "capture/ui/CVideoLatencyDlg.h"
#include "core/messages/UpdateHints.h"
#include "core/messages/UserPrompts.h"
#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "model/ui/DialogRunner.h"
#include "shell/ui/IntegerEdit.h"
#include "shell/ui/VideoPageStrings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace {

// The rates offered in the list. DoDataExchange looks a stored rate up here by its text, so these
// positions are also the combo's indexes.
const QStringList kSampleRates{QStringLiteral("8000"), QStringLiteral("11025"), QStringLiteral("22050"),
                               QStringLiteral("44100")};

QString NoAudio()
{
    return QString::fromLatin1(VideoRecSettings::kNoAudio);
}

QComboBox* MakeDropDown(QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    // Typed text, such as a camera address, stays in the edit and is not added to the list when
    // Enter is pressed.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // The width follows the minimum length set below instead of the longest entry, so a long
    // device name does not widen the page.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(16);
    return combo;
}

} // namespace

CCustVideoRec::CCustVideoRec(Services services, QWidget* parent)
    : CPropertyPage(IDD, LoadStr(IDS_PAGE_VIDEO), parent), m_services(std::move(services))
{
    auto* cameras = new QHBoxLayout;
    for (int camera = 0; camera < kCameras; ++camera)
        cameras->addWidget(MakeCameraBox(camera));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(cameras);
    layout->addStretch(1);
}

// Creates the controls, stores them in m_controls[camera] and connects them. The handlers capture
// the camera number by value, so the same code serves both boxes.
QWidget* CCustVideoRec::MakeCameraBox(int camera)
{
    const ControlIds& id = kIds[camera];
    auto* box = new QGroupBox(LoadStr(camera == 0 ? IDS_VIDEO_CAMERA_1 : IDS_VIDEO_CAMERA_2), this);
    Controls& c = m_controls[camera];
    c.video = Named(MakeDropDown(box), id.video);
    c.format = Named(new QPushButton(LoadStr(IDS_VIDEO_FORMAT), box), id.format);
    c.qualityRadio = Named(new QRadioButton(LoadStr(IDS_VIDEO_QUALITY), box), id.qualityRadio);
    c.quality = Named(new QLineEdit(box), id.quality);
    c.streamRadio = Named(new QRadioButton(LoadStr(IDS_VIDEO_STREAM_SIZE), box), id.streamRadio);
    c.streamSize = Named(new QLineEdit(box), id.streamSize);
    c.deinterlace = Named(new QCheckBox(LoadStr(IDS_VIDEO_DEINTERLACE), box), id.deinterlace);
    c.sound = Named(MakeDropDown(box), id.sound);
    c.mono = Named(new QRadioButton(LoadStr(IDS_VIDEO_MONO), box), id.mono);
    c.stereo = Named(new QRadioButton(LoadStr(IDS_VIDEO_STEREO), box), id.stereo);
    c.rate = Named(MakeDropDown(box), id.rate);
    c.rate->setMinimumContentsLength(6);
    c.rate->addItems(kSampleRates);
    c.latency = Named(new QPushButton(LoadStr(IDS_VIDEO_LATENCY_BUTTON), box), id.latency);
    for (QLineEdit* number : {c.quality, c.streamSize})
        number->setMaximumWidth(80);

    // The two pairs of radio buttons share the box: each pair is a group.
    auto* rateChoice = new QButtonGroup(box);
    // Without the groups Qt would treat the four radio buttons, which have one parent, as a single
    // exclusive set, and choosing mono would clear the quality choice.
    rateChoice->addButton(c.qualityRadio, 0);
    rateChoice->addButton(c.streamRadio, 1);
    auto* channels = new QButtonGroup(box);
    channels->addButton(c.mono, 0);
    channels->addButton(c.stereo, 1);

    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel(LoadStr(IDS_VIDEO_DEVICE), box), 0, 0, 1, 2);
    grid->addWidget(c.video, 1, 0);
    grid->addWidget(c.format, 1, 1);
    grid->addWidget(c.qualityRadio, 2, 0);
    grid->addWidget(c.quality, 2, 1);
    grid->addWidget(c.streamRadio, 3, 0);
    grid->addWidget(c.streamSize, 3, 1);
    grid->addWidget(c.deinterlace, 4, 0, 1, 2);
    grid->addWidget(new QLabel(LoadStr(IDS_VIDEO_AUDIO_DEVICE), box), 5, 0, 1, 2);
    grid->addWidget(c.sound, 6, 0, 1, 2);
    auto* channelRow = new QHBoxLayout;
    channelRow->addWidget(c.mono);
    channelRow->addWidget(c.stereo);
    channelRow->addStretch(1);
    grid->addLayout(channelRow, 7, 0, 1, 2);
    grid->addWidget(new QLabel(LoadStr(IDS_VIDEO_AUDIO_RATE), box), 8, 0);
    grid->addWidget(c.rate, 8, 1);
    grid->addWidget(c.latency, 9, 0, 1, 2, Qt::AlignLeft);
    grid->setColumnStretch(0, 1);

    // The signal activated comes from a choice by the user, not from setCurrentIndex, so filling
    // the list does not land here. The sound list is rebuilt before the change is reported.
    connect(c.video, &QComboBox::activated, this, [this, camera](int index) {
        OnVideoDeviceChosen(camera, index);
        OnControlChanged();
    });
    // Switching a pair toggles two buttons, one off and one on. Only the one switched on is
    // handled, so a switch is reported once.
    connect(rateChoice, &QButtonGroup::idToggled, this, [this, camera](int, bool checked) {
        if (!checked)
            return;
        EnableRateBoxes(camera);
        OnControlChanged();
    });
    connect(channels, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            OnControlChanged();
    });
    connect(c.deinterlace, &QCheckBox::toggled, this, &CCustVideoRec::OnControlChanged);
    connect(c.sound, &QComboBox::activated, this, &CCustVideoRec::OnControlChanged);
    // The line edits of the combos are connected for typed text. A typed video name is reported as
    // a change but does not rebuild the sound list; a choice from the list does.
    for (QLineEdit* edit : {c.quality, c.streamSize, c.video->lineEdit(), c.sound->lineEdit(), c.rate->lineEdit()})
        connect(edit, &QLineEdit::editingFinished, this, &CCustVideoRec::OnControlChanged);
    connect(c.format, &QPushButton::clicked, this, [this, camera] { OnVideoFormat(camera); });
    connect(c.latency, &QPushButton::clicked, this, [this, camera] { OnLatency(camera); });
    return box;
}

void CCustVideoRec::OnInitDialog()
{
    QStringList videoNames;
    QList<int> videoKinds;
    EnumDeviceNames(DeviceCategory::VideoInput, videoNames, videoKinds, m_services.cameras);
    // Done before the lists are filled, because devices are stored and looked up by name, and two
    // equal names could not be told apart.
    MakeDeviceNamesUnique(videoNames, videoNames);
    EnumDeviceNames(DeviceCategory::AudioInput, m_soundDevices, m_services.cameras);
    MakeDeviceNamesUnique(m_soundDevices, m_soundDevices);
    for (int camera = 0; camera < kCameras; ++camera) {
        // The settings have to be loaded first: both fill functions read the stored device names
        // from them.
        m_settings[camera] = VideoRecSettings::Load(camera);
        FillVideoList(camera, videoNames, videoKinds);
        const QString& sound = m_settings[camera].audioDeviceName;
        // The settings keep no sound as an empty name, while the list shows it as the kNoAudio
        // text.
        FillSoundList(camera, sound.isEmpty() ? NoAudio() : sound);
    }
    UpdateData(false);
}

// Fills the video box and selects the stored device. The kind of a device is kept as its item's
// data, where FillSoundList and OnVideoDeviceChosen read it.
void CCustVideoRec::FillVideoList(int camera, const QStringList& names, const QList<int>& kinds)
{
    QComboBox* video = m_controls[camera].video;
    video->clear();
    // The list is sorted below its first entry, the one of no video.
    video->addItem(LoadStr(IDS_DO_NOT_USE_VIDEO), 0);
    // Positions are sorted instead of the names, so a name keeps its kind: "b", "A" gives the
    // order 1, 0, and "A" is added with the kind at position 1. The stable sort keeps names that
    // differ only in case in the order they were listed.
    std::vector<int> order(size_t(names.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return names[a].compare(names[b], Qt::CaseInsensitive) < 0;
    });
    for (int i : order)
        video->addItem(names[i], kinds.value(i));
    const QString& stored = m_settings[camera].videoDeviceName;
    // No video is stored as a fixed text but shown as a translated label, so it is matched to
    // entry 0 directly instead of searched for. A name not in the list gives -1.
    const int at = stored == QLatin1String(VideoRecSettings::kNoVideo) ? 0 : video->findText(stored);
    // Comes before setEditText, since changing the index replaces the text in the edit.
    video->setCurrentIndex(at);
    // A camera that is not there now stays as the text it was.
    if (at < 0)
        video->setEditText(stored);
}

// Rebuilds the sound box for the video device named now and records the resulting sound device in
// the settings. \a preferred is the device to favour; it is empty when the chosen video device
// brings no sound of its own.
void CCustVideoRec::FillSoundList(int camera, const QString& preferred)
{
    QComboBox* video = m_controls[camera].video;
    QComboBox* sound = m_controls[camera].sound;
    const int chosen = video->currentIndex();
    // In an editable combo the index can still point to the old entry while other text has been
    // typed. The kind is used only if the entry's text matches the edit; otherwise it is 0.
    const int kinds = chosen >= 0 && video->itemText(chosen) == video->currentText() ? video->itemData(chosen).toInt() : 0;
    // Taken before the box is cleared below. A box with no entries has no choice to keep, so the
    // stored name stands in.
    const QString current = sound->count() > 0 ? sound->currentText()
                            : m_settings[camera].audioDeviceName.isEmpty() ? NoAudio()
                                                                           : m_settings[camera].audioDeviceName;
    const SoundSourceList list = MakeSoundSourceList(m_soundDevices, VideoDeviceText(camera), kinds, preferred, current);
    sound->clear();
    sound->addItems(list.entries);
    sound->setCurrentIndex(list.selected);
    // Kept in step here because the selection set above raises no activated signal; no sound goes
    // back to an empty name.
    m_settings[camera].audioDeviceName = list.soundDeviceName == NoAudio() ? QString() : list.soundDeviceName;
}

// An index outside the list is ignored. Entry 0 is recognised by position, because its label
// depends on the language.
void CCustVideoRec::OnVideoDeviceChosen(int camera, int index)
{
    QComboBox* video = m_controls[camera].video;
    if (index < 0 || index >= video->count())
        return;
    m_settings[camera].videoDeviceName =
        index == 0 ? QString::fromLatin1(VideoRecSettings::kNoVideo) : video->itemText(index);
    // A nonzero kind makes the video device's own name the preferred sound source.
    const bool ownSound = video->itemData(index).toInt() != 0;
    FillSoundList(camera, ownSound ? m_settings[camera].videoDeviceName : QString());
}

// Turns the translated label back into the stored text, the reverse of what FillVideoList shows.
// Other text, typed names included, is returned unchanged.
QString CCustVideoRec::VideoDeviceText(int camera) const
{
    const QString text = m_controls[camera].video->currentText();
    return text == LoadStr(IDS_DO_NOT_USE_VIDEO) ? QString::fromLatin1(VideoRecSettings::kNoVideo) : text;
}

void CCustVideoRec::OnControlChanged()
{
    // Showing the values moves the controls too.
    if (!m_showing)
        OnChange();
}

// Leaves one of the two boxes open for editing. The disabled one keeps its text, and
// DoDataExchange still reads it, so both values are stored whichever is in use.
void CCustVideoRec::EnableRateBoxes(int camera)
{
    const Controls& c = m_controls[camera];
    const bool quality = c.qualityRadio->isChecked();
    c.quality->setEnabled(quality);
    c.streamSize->setEnabled(!quality);
}

bool CCustVideoRec::DoDataExchange(const CDataExchange& dx)
{
    if (dx.m_bSaveAndValidate) {
        // The sampling rates of both cameras are checked before a setting is changed; a bad rate
        // for camera 2 therefore leaves camera 1 as it was.
        int rates[kCameras] = {};
        for (int camera = 0; camera < kCameras; ++camera) {
            if (!ReadIntegerEdit(m_controls[camera].rate->lineEdit(), rates[camera], VideoRecSettings::kMinSampleRate,
                                 VideoRecSettings::kMaxSampleRate))
                return false;
        }
        for (int camera = 0; camera < kCameras; ++camera) {
            const Controls& c = m_controls[camera];
            VideoRecSettings& s = m_settings[camera];
            s.videoDeviceName = VideoDeviceText(camera);
            const QString sound = c.sound->currentText();
            s.audioDeviceName = sound == NoAudio() ? QString() : sound;
            s.rateChoice = c.streamRadio->isChecked() ? 1 : 0;
            // Quality and stream size go through their own conversions and cannot make the
            // exchange fail, unlike the sampling rate.
            s.quality = VideoRecSettings::QualityOfText(c.quality->text());
            s.streamSize = VideoRecSettings::StreamSizeOfText(c.streamSize->text());
            s.deinterlace = c.deinterlace->isChecked() ? 1 : 0;
            s.stereo = c.stereo->isChecked() ? 1 : 0;
            s.sampleRate = rates[camera];
        }
        return true;
    }
    // The setters below emit the signals connected in MakeCameraBox. The flag keeps
    // OnControlChanged from reporting them as edits by the user. The device boxes are not shown
    // again here, since the fill functions set them.
    m_showing = true;
    for (int camera = 0; camera < kCameras; ++camera) {
        const Controls& c = m_controls[camera];
        const VideoRecSettings& s = m_settings[camera];
        (s.rateChoice == 0 ? c.qualityRadio : c.streamRadio)->setChecked(true);
        c.quality->setText(QString::number(s.quality));
        c.streamSize->setText(QString::number(s.streamSize));
        c.deinterlace->setChecked(s.deinterlace != 0);
        (s.stereo != 0 ? c.stereo : c.mono)->setChecked(true);
        // A rate in the list selects its entry, so 44100 gives index 3. Another one, such as
        // 16000, gives -1, which empties the box, and the next line then puts the number in as
        // text.
        c.rate->setCurrentIndex(int(kSampleRates.indexOf(QString::number(s.sampleRate))));
        c.rate->setEditText(QString::number(s.sampleRate));
        // Called directly as well, because a radio button that is already checked emits no signal.
        EnableRateBoxes(camera);
    }
    m_showing = false;
    return true;
}

// Compares with the settings loaded afresh from the store, so the page needs no copy of its
// opening values.
bool CCustVideoRec::IsChanged() const
{
    for (int camera = 0; camera < kCameras; ++camera) {
        if (!(m_settings[camera] == VideoRecSettings::Load(camera)))
            return true;
    }
    return false;
}

bool CCustVideoRec::OnApply()
{
    if (!UpdateData(true))
        return false;
    // Both cameras are stored before the views are told, so a view that reads the settings on the
    // hint finds the new values.
    for (int camera = 0; camera < kCameras; ++camera)
        m_settings[camera].Store(camera);
    if (m_services.updateAllViews)
        m_services.updateAllViews(int(HINT_VIDEO_SETTINGS));
    return CPropertyPage::OnApply();
}

// Works from the device named in the box now, applied or not. No video means there is nothing to
// set up; a network camera gets its own dialog, other devices the capture format one.
void CCustVideoRec::OnVideoFormat(int camera)
{
    const QString name = StripDeviceNameSuffix(VideoDeviceText(camera));
    if (name.contains(QLatin1String(VideoRecSettings::kNoVideo)))
        return;
    const QString section = CaptureSettings::SectionOf(camera);
    if (!IsNetworkCameraName(name)) {
        if (m_services.configureFormat)
            m_services.configureFormat(name, this, section);
        else
            ConfigureCaptureFormat(name, this, section, m_services.cameras);
        return;
    }
    // The picture settings go into the dialog and return only on OK. They are stored at once,
    // without waiting for Apply, and a cancelled dialog leaves them alone.
    NetCameraPicture picture = NetCameraPicture::Load(section);
    CIpCameraSetupDlg dialog(this, m_services.sound);
    dialog.setObjectName(QString::number(IDD_IPCAMERA_SETUP));
    dialog.m_Compression = picture.compression;
    dialog.m_Rotation = picture.rotation;
    dialog.m_Resolution = picture.resolution;
    dialog.m_MicLevel = picture.micLevel;
    if (RunDialog(dialog) != IDOK)
        return;
    picture.compression = dialog.m_Compression;
    picture.rotation = dialog.m_Rotation;
    picture.resolution = dialog.m_Resolution;
    picture.micLevel = dialog.m_MicLevel;
    picture.Store(section);
}

// The controls are read first because the value names below are made from the device names in
// m_settings. A sampling rate that is refused therefore keeps the dialog from opening.
void CCustVideoRec::OnLatency(int camera)
{
    if (!UpdateData(true))
        return;
    const QString section = CaptureSettings::SectionOf(camera);
    const QString videoName = CaptureSettings::VideoLatencyName(m_settings[camera].videoDeviceName);
    const QString audioName = CaptureSettings::AudioLatencyName(m_settings[camera].audioDeviceName);
    CVideoLatencyDlg dialog(0, this);
    dialog.setObjectName(QString::number(IDD_VIDEO_LATENCY));
    // The latencies belong to the camera's section and the chosen device, so another device brings
    // up its own values, or 0 if none are stored.
    dialog.m_VideoLatency = GetProfileInt(section, videoName, 0);
    dialog.m_AudioLatency = GetProfileInt(section, audioName, 0);
    if (RunDialog(dialog) != IDOK)
        return;
    // Written on OK, independent of Apply.
    WriteProfileInt(section, videoName, dialog.m_VideoLatency);
    WriteProfileInt(section, audioName, dialog.m_AudioLatency);
}
