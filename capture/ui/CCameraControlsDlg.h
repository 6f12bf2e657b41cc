#pragma once
// A camera's own settings (brightness, contrast, mains frequency...): one
// row a control, each change sent to the camera at once; Defaults puts
// every control back to the camera's default.

#include "platform/media/CameraSystem.h"

#include <QDialog>
#include <QMap>

class QMenu;
class VideoCamera;

class CCameraControlsDlg : public QDialog
{
public:
    CCameraControlsDlg(CameraSystem& system, const CameraDeviceInfo& device, QWidget* parent = nullptr);

    /// The control's editor (a slider, a check box or a combo box).
    QWidget* Editor(quint32 id) const { return m_editors.value(id); }
    void RestoreDefaults();

private:
    void Set(quint32 id, int value);

    CameraSystem& m_system;
    CameraDeviceInfo m_device;
    QList<CameraControl> m_controls;
    QMap<quint32, QWidget*> m_editors;
};

/// True when the camera has settings; shows them unless \a queryOnly.
bool ShowFilterPropertyPages(QWidget* parent, CameraSystem& system, const CameraDeviceInfo& device, bool queryOnly);
/// Appends one item a settings page of the running camera (ids from
/// \a firstId); true when it has any.
bool AppendFilterMenu(QMenu* menu, const VideoCamera& camera, int firstId);
/// Shows settings page \a index of the running camera and then keeps the
/// card's TV standard and input in the camera's section; an index outside
/// the list does nothing.
void ShowFilterPage(QWidget* parent, VideoCamera& camera, int index);
