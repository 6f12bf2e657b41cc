#pragma once
// Picks a camera's picture form: pixel format, size and frame rate among
// what the camera offers; OK stores the choice as the camera's form.

#include "platform/media/CameraSystem.h"

#include <QDialog>

class QComboBox;

class CCaptureFormatDlg : public QDialog
{
public:
    CCaptureFormatDlg(const QList<CaptureFormatGroup>& groups, const CaptureFormat& current, QWidget* parent = nullptr);

    /// The form chosen now.
    CaptureFormat GetFormat() const;
    QComboBox* PixelFormats() const { return m_pixels; }
    QComboBox* Sizes() const { return m_sizes; }
    QComboBox* Rates() const { return m_rates; }

private:
    void FillSizes();
    void FillRates();
    const CaptureFormatGroup* Group() const;

    QList<CaptureFormatGroup> m_groups;
    CaptureFormat m_current;
    QComboBox* m_pixels;
    QComboBox* m_sizes;
    QComboBox* m_rates;
};

/// Shows the dialog for the named camera and, on OK, stores the form under
/// section\device name; 0 when no camera has the name, else 1.
int ConfigureCaptureFormat(const QString& deviceName, QWidget* parent, const QString& section,
                           CameraSystem* system = nullptr);
