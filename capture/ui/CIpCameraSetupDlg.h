#pragma once
// Edits a network camera's picture request (rotation, compression,
// resolution) and the level at which the doctor's microphone switches on.
// While it is open, a meter shows the live level of the default sound
// input on the same 0 to 15 scale, so the level can be chosen by ear. The
// caller fills the members, runs the dialog and on OK reads them back.

#include "core/messages/AppMessage.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QProgressBar;
class QSlider;
class SoundBackend;
class WaveIn;

class CIpCameraSetupDlg : public CMessageReceiver<QDialog>
{
public:
    // \a backend: where the sound input comes from; null for the program's.
    explicit CIpCameraSetupDlg(QWidget* parent = nullptr, SoundBackend* backend = nullptr);
    ~CIpCameraSetupDlg() override;

    QString m_Rotation;
    QString m_Compression;
    QString m_Resolution;
    int m_MicLevel = 0;

    QComboBox* RotationBox() const { return m_rotationBox; }
    QComboBox* CompressionBox() const { return m_compressionBox; }
    QComboBox* ResolutionBox() const { return m_resolutionBox; }
    QProgressBar* LevelMeter() const { return m_meter; }
    QSlider* LevelSlider() const { return m_levelSlider; }
    // True while the sound input runs.
    bool IsListening() const;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void OnAudioBlock();
    void StopListening();

    SoundBackend* m_backend;
    std::unique_ptr<WaveIn> m_levelSource;
    QComboBox* m_rotationBox;
    QComboBox* m_compressionBox;
    QComboBox* m_resolutionBox;
    QProgressBar* m_meter;
    QSlider* m_levelSlider;
};

// Loading a combo box from text: selects the first entry that begins with
// \a text (ignoring case). An editable box that has none shows the text
// as it is; a list shows no selection.
void SelectComboText(QComboBox* combo, const QString& text);
