#pragma once
// The "Video" page of the settings: for each of the two cameras the video
// source (a local camera, a network camera typed as its address, or none),
// quality or stream size, deinterlacing, the sound source with its channels
// and sampling rate, the picture form or the network camera's picture
// settings, and the latencies. Apply writes the cameras' sections, which
// the capture windows read when they open, and tells the views.

#include "shell/VideoRecSettings.h"
#include "shell/ui/CPropertyPage.h"

#include <functional>

class CameraSystem;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class SoundBackend;

class CCustVideoRec : public CPropertyPage
{
    Q_OBJECT
public:
    static constexpr int IDD = 30751;
    static constexpr int kCameras = 2;
    /// The dialogs run from the page, named by their template ids.
    static constexpr int IDD_IPCAMERA_SETUP = 358;
    static constexpr int IDD_VIDEO_LATENCY = 367;

    /// Control ids of camera 1 and camera 2.
    struct ControlIds {
        int video, format, qualityRadio, quality, streamRadio, streamSize, deinterlace, sound, mono, stereo, rate,
            latency;
    };
    static constexpr ControlIds kIds[kCameras] = {
        {3295, 3303, 3296, 3297, 3305, 3298, 3299, 3300, 3301, 3281, 3302, 3304},
        {3306, 3307, 3308, 3309, 3310, 3311, 3312, 3313, 3314, 3282, 3315, 3316},
    };

    struct Services {
        /// Where the cameras and sound devices are listed; null: the
        /// workstation's.
        CameraSystem* cameras = nullptr;
        /// The camera setup dialog's microphone meter; null: the program's.
        SoundBackend* sound = nullptr;
        std::function<void(int hint)> updateAllViews;
        /// Runs the picture form dialog of a local camera (as
        /// ConfigureCaptureFormat); empty: ConfigureCaptureFormat.
        std::function<int(const QString& device, QWidget* parent, const QString& section)> configureFormat;
    };

    explicit CCustVideoRec(Services services, QWidget* parent = nullptr);

    bool OnApply() override;
    bool IsChanged() const override;

    /// The buttons, as a click runs them.
    void OnVideoFormat(int camera);
    void OnLatency(int camera);
    /// A video device chosen from the list (its index).
    void OnVideoDeviceChosen(int camera, int index);

    const VideoRecSettings& GetSettings(int camera) const { return m_settings[camera]; }

protected:
    void OnInitDialog() override;
    bool DoDataExchange(const CDataExchange& dx) override;

private:
    struct Controls {
        QComboBox* video;
        QPushButton* format;
        QRadioButton* qualityRadio;
        QLineEdit* quality;
        QRadioButton* streamRadio;
        QLineEdit* streamSize;
        QCheckBox* deinterlace;
        QComboBox* sound;
        QRadioButton* mono;
        QRadioButton* stereo;
        QComboBox* rate;
        QPushButton* latency;
    };

    QWidget* MakeCameraBox(int camera);
    void FillVideoList(int camera, const QStringList& names, const QList<int>& kinds);
    void FillSoundList(int camera, const QString& preferred);
    void EnableRateBoxes(int camera);
    void OnControlChanged();
    /// The video device the box names now: "null" for no video.
    QString VideoDeviceText(int camera) const;

    Services m_services;
    VideoRecSettings m_settings[kCameras];
    Controls m_controls[kCameras];
    QStringList m_soundDevices;
    bool m_showing = false;
};
