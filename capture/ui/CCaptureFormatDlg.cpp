/*
 * Turns a camera's list of formats into three dependent combo boxes. The pixel format picks a
 * group, FillSizes() lists the sizes of that group, and FillRates() lists the rates of the chosen
 * size, so a change in one box refills those below it. The entries carry their raw values as item
 * data, which GetFormat() reads back without parsing the visible text. ConfigureCaptureFormat()
 * finds the device, runs the dialog and stores the result.
 */
#include "capture/ui/CCaptureFormatDlg.h"

#include "capture/CaptureDevices.h"
#include "core/strings/ResFormat.h"
#include "core/strings/StringTable.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>

namespace {

constexpr UINT IDS_CAPTURE_FORMAT = 41100;
constexpr UINT IDS_PIXEL_FORMAT = 41101;
constexpr UINT IDS_FRAME_SIZE = 41102;
constexpr UINT IDS_FRAME_RATE = 41103;
constexpr UINT IDS_FRAMES_A_SECOND = 41104;

QString SizeText(int width, int height)
{
    return QStringLiteral("%1 x %2").arg(width).arg(height);
}

} // namespace

CCaptureFormatDlg::CCaptureFormatDlg(const QList<CaptureFormatGroup>& groups, const CaptureFormat& current,
                                     QWidget* parent)
    : QDialog(parent),
      m_groups(groups),
      m_current(current),
      m_pixels(new QComboBox(this)),
      m_sizes(new QComboBox(this)),
      m_rates(new QComboBox(this))
{
    setWindowTitle(LoadStr(IDS_CAPTURE_FORMAT));
    auto* form = new QFormLayout(this);
    form->addRow(LoadStr(IDS_PIXEL_FORMAT), m_pixels);
    form->addRow(LoadStr(IDS_FRAME_SIZE), m_sizes);
    form->addRow(LoadStr(IDS_FRAME_RATE), m_rates);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    for (const CaptureFormatGroup& group : m_groups) {
        const QString text = group.description.isEmpty() ? group.fourcc
                                                         : QStringLiteral("%1 (%2)").arg(group.description, group.fourcc);
        m_pixels->addItem(text, group.fourcc);
    }
    // Selected before the signals are connected, so the boxes are filled once, by the explicit
    // FillSizes() call. A format the camera does not offer falls back to the first entry; with no
    // groups the index stays -1 and Group() returns null.
    const int pixel = m_pixels->findData(current.fourcc);
    m_pixels->setCurrentIndex(pixel >= 0 ? pixel : 0);
    FillSizes();
    connect(m_pixels, &QComboBox::currentIndexChanged, this, [this] { FillSizes(); });
    connect(m_sizes, &QComboBox::currentIndexChanged, this, [this] { FillRates(); });
}

const CaptureFormatGroup* CCaptureFormatDlg::Group() const
{
    const int index = m_pixels->currentIndex();
    return index >= 0 && index < m_groups.size() ? &m_groups[index] : nullptr;
}

void CCaptureFormatDlg::FillSizes()
{
    // Without the blocker, clearing and adding would run FillRates() on a half-filled list; the
    // call at the end runs it once.
    const QSignalBlocker block(m_sizes);
    m_sizes->clear();
    if (const CaptureFormatGroup* group = Group()) {
        for (const CaptureFormat& format : group->formats) {
            const QSize size(format.width, format.height);
            // A size appears in the group once per frame rate, so repeats are skipped here.
            if (m_sizes->findData(size) < 0)
                m_sizes->addItem(SizeText(format.width, format.height), size);
        }
    }
    // m_current keeps the form given to the constructor, not the user's later choices: another
    // pixel format goes back to that size when it has it, else to its first.
    const int index = m_sizes->findData(QSize(m_current.width, m_current.height));
    m_sizes->setCurrentIndex(index >= 0 ? index : 0);
    FillRates();
}

void CCaptureFormatDlg::FillRates()
{
    m_rates->clear();
    const CaptureFormatGroup* group = Group();
    const QSize size = m_sizes->currentData().toSize();
    if (!group)
        return;
    for (const CaptureFormat& format : group->formats) {
        if (QSize(format.width, format.height) != size)
            continue;
        // The rate is the inverse of the frame interval: 1001/30000 s gives 29.97 with four
        // digits. The exact fraction travels as a QPoint, numerator in x and denominator in y, so
        // rounding the label loses nothing.
        const double fps = double(format.intervalDen) / format.intervalNum;
        m_rates->addItem(FormatResString(IDS_FRAMES_A_SECOND, QString::number(fps, 'g', 4)),
                         QPoint(format.intervalNum, format.intervalDen));
    }
    const int index = m_rates->findData(QPoint(m_current.intervalNum, m_current.intervalDen));
    m_rates->setCurrentIndex(index >= 0 ? index : 0);
}

CaptureFormat CCaptureFormatDlg::GetFormat() const
{
    const CaptureFormatGroup* group = Group();
    const QSize size = m_sizes->currentData().toSize();
    const QPoint interval = m_rates->currentData().toPoint();
    if (!group)
        return {};
    return {group->fourcc, size.width(), size.height(), interval.x(), interval.y()};
}

int ConfigureCaptureFormat(const QString& deviceName, QWidget* parent, const QString& section, CameraSystem* system)
{
    CameraSystem& cameras = system ? *system : GetCameraSystem();
    const QString name = StripDeviceNameSuffix(deviceName);
    CameraDevicePaths unused;
    CameraDeviceInfo device;
    if (FindDevice(unused, name, -1, DeviceCategory::VideoInput, &device, &cameras) != 0)
        return 0;
    CCaptureFormatDlg dialog(cameras.Formats(device), LoadCaptureFormat(section, name), parent);
    if (dialog.exec() == QDialog::Accepted)
        StoreCaptureFormat(section, name, dialog.GetFormat());
    // Tells that the camera was found, so Cancel gives 1 as well.
    return 1;
}
