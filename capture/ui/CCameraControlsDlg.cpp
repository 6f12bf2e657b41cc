/*
 * Shows a camera's controls as a form and sends every change to the device at once, so closing the
 * dialog has nothing left to apply or undo. The constructor builds one editor per control from a
 * list fetched once; the editors' signals lead to Set, and RestoreDefaults works through the same
 * editors. The free functions below connect this to a menu: one adds the entries, another opens
 * the dialog for a chosen entry and then saves the camera's settings.
 */
#include "capture/ui/CCameraControlsDlg.h"

#include "capture/CaptureDevices.h"
#include "capture/VideoCamera.h"
#include "core/strings/ResFormat.h"
#include "core/strings/StringTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>

namespace {

constexpr UINT IDS_CAMERA_SETTINGS = 41105;
constexpr UINT IDS_CAMERA_NO_SETTINGS = 41106;
constexpr UINT IDS_CAMERA_DEFAULTS = 41107;

} // namespace

CCameraControlsDlg::CCameraControlsDlg(CameraSystem& system, const CameraDeviceInfo& device, QWidget* parent)
    : QDialog(parent), m_system(system), m_device(device), m_controls(system.Controls(device))
{
    setWindowTitle(FormatResString(IDS_CAMERA_SETTINGS, device.name));
    auto* form = new QFormLayout(this);
    if (m_controls.isEmpty())
        form->addRow(new QLabel(LoadStr(IDS_CAMERA_NO_SETTINGS), this));
    for (const CameraControl& control : m_controls) {
        // The handlers outlive this loop, so they capture a copy of the id and not the control.
        const quint32 id = control.id;
        QWidget* editor = nullptr;
        if (control.kind == CameraControl::Boolean) {
            auto* check = new QCheckBox(this);
            // In all three branches the value is set before the signal is connected, so building
            // the form sends nothing to the device.
            check->setChecked(control.value != 0);
            connect(check, &QCheckBox::toggled, this, [this, id](bool on) { Set(id, on ? 1 : 0); });
            editor = check;
        } else if (control.kind == CameraControl::Menu) {
            auto* combo = new QComboBox(this);
            // Each item carries its control value, as the index alone would be wrong for a minimum
            // other than 0: with minimum 1, the third entry has index 2 and value 3.
            for (int i = 0; i < control.menu.size(); ++i)
                combo->addItem(control.menu[i], control.minimum + i);
            // A value without an entry makes findData return -1, which leaves the box with no
            // selection.
            combo->setCurrentIndex(combo->findData(control.value));
            connect(combo, &QComboBox::currentIndexChanged, this,
                    [this, id, combo](int) { Set(id, combo->currentData().toInt()); });
            editor = combo;
        } else {
            auto* slider = new QSlider(Qt::Horizontal, this);
            // The range comes first because a slider clamps its value: with the initial range of 0
            // to 99, a value of 200 would become 99.
            slider->setRange(control.minimum, control.maximum);
            slider->setSingleStep(control.step);
            slider->setValue(control.value);
            connect(slider, &QSlider::valueChanged, this, [this, id](int value) { Set(id, value); });
            editor = slider;
        }
        m_editors.insert(id, editor);
        form->addRow(control.name, editor);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    if (!m_controls.isEmpty()) {
        QPushButton* defaults = buttons->addButton(LoadStr(IDS_CAMERA_DEFAULTS), QDialogButtonBox::ResetRole);
        connect(defaults, &QPushButton::clicked, this, [this] { RestoreDefaults(); });
    }
    // The Close button has the reject role, so it arrives here as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void CCameraControlsDlg::Set(quint32 id, int value)
{
    m_system.SetControl(m_device, id, value);
}

void CCameraControlsDlg::RestoreDefaults()
{
    // A slider at 70 with default 50 sends 50 through its signal and again through the closing
    // Set; one already at 50 sends it only through the latter.
    for (const CameraControl& control : m_controls) {
        QWidget* editor = m_editors.value(control.id);
        if (auto* check = qobject_cast<QCheckBox*>(editor))
            check->setChecked(control.defaultValue != 0);
        else if (auto* combo = qobject_cast<QComboBox*>(editor))
            combo->setCurrentIndex(combo->findData(control.defaultValue));
        else if (auto* slider = qobject_cast<QSlider*>(editor))
            slider->setValue(control.defaultValue);
        // An editor already at the default sends nothing: send it anyway.
        Set(control.id, control.defaultValue);
    }
}

// The result tells whether the device has controls, not whether something was changed. With
// queryOnly a caller can ask this without opening the dialog.
bool ShowFilterPropertyPages(QWidget* parent, CameraSystem& system, const CameraDeviceInfo& device, bool queryOnly)
{
    if (system.Controls(device).isEmpty())
        return false;
    if (!queryOnly) {
        CCameraControlsDlg dialog(system, device, parent);
        dialog.exec();
    }
    return true;
}

bool AppendFilterMenu(QMenu* menu, const VideoCamera& camera, int firstId)
{
    const QStringList names = camera.GetFilterNames();
    // The id minus firstId gives back the index ShowFilterPage takes: with firstId 3000, the third
    // name gets 3002 and index 2.
    for (int i = 0; i < names.size(); ++i)
        menu->addAction(names[i])->setData(firstId + i);
    return !names.isEmpty();
}

void ShowFilterPage(QWidget* parent, VideoCamera& camera, int index)
{
    // The names are fetched anew here, so an index from an older menu may no longer fit and is
    // then ignored.
    if (index < 0 || index >= camera.GetFilterNames().size())
        return;
    // The dialog is modal, so saving runs after it closed, with the changes already sent to the
    // device. A device without controls saves nothing.
    if (ShowFilterPropertyPages(parent, camera.System(), camera.GetDevice(), false))
        SaveCrossbar(camera.GetDevice(), camera.GetSection(), &camera.System());
}
