/*
 * Loads the picture settings and microphone level from the public members into the controls, and
 * runs a sound input beside them to drive a level meter. OnInitDialog() opens the input with this
 * dialog as its receiver; its WM_AUDIO_BLOCK messages lead to OnAudioBlock(), which moves the
 * meter. Closing goes through done(), which stops the input and, on OK, copies the controls back
 * to the members.
 */
#include "capture/ui/CIpCameraSetupDlg.h"

#include "capture/MicLevel.h"
#include "capture/ui/VideoDialogStrings.h"
#include "core/messages/AppMessages.h"
#include "core/strings/StringTable.h"
#include "platform/sound/WaveIn.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QProgressBar>
#include <QShowEvent>
#include <QSlider>

namespace {

// Levels count the bits of the loudest sample, so one step means twice the amplitude: a peak of
// 1000 has 10 bits, 32767 has 15.
constexpr int kLevelMax = 15;
// At 8000 Hz, mono, 16 bits this is 512 samples or 64 ms, so the meter moves about 15 times a
// second.
constexpr DWORD kBlockBytes = 1024;

const QStringList kRotations{QStringLiteral("0"), QStringLiteral("180")};
const QStringList kCompressions{QStringLiteral("0"),  QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30"),
                                QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("60"), QStringLiteral("70"),
                                QStringLiteral("80"), QStringLiteral("90"), QStringLiteral("100")};
// The last one keeps its trailing blank: a stored choice of it comes back with it.
const QStringList kResolutions{
    QStringLiteral("1280x800"), QStringLiteral("1280x720"), QStringLiteral("1024x768"), QStringLiteral("800x600"),
    QStringLiteral("768x576"),  QStringLiteral("704x576"),  QStringLiteral("704x480"),  QStringLiteral("640x480"),
    QStringLiteral("704x288"),  QStringLiteral("704x240"),  QStringLiteral("480x360"),  QStringLiteral("384x288"),
    QStringLiteral("352x288"),  QStringLiteral("352x240"),  QStringLiteral("320x240"),  QStringLiteral("240x180"),
    QStringLiteral("192x144"),  QStringLiteral("176x144"),  QStringLiteral("176x120"),  QStringLiteral("160x120 ")};

// NoInsert keeps typed text from becoming a new list entry. Index -1 leaves the box without a
// choice until OnInitDialog() loads the member.
QComboBox* MakeCombo(QWidget* parent, int id, const QStringList& items, bool editable)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::number(id));
    combo->setEditable(editable);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(items);
    combo->setCurrentIndex(-1);
    return combo;
}

} // namespace

// The first match in list order wins, so the order of the lists matters: "10" finds "10" before
// "100", and "160x120" finds the entry with the trailing blank. An empty text is a prefix of any
// entry and selects the first one.
void SelectComboText(QComboBox* combo, const QString& text)
{
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).startsWith(text, Qt::CaseInsensitive)) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    // The index goes first, because changing it to -1 empties the line edit and would wipe the
    // text set below.
    combo->setCurrentIndex(-1);
    if (combo->isEditable())
        combo->setEditText(text);
}

CIpCameraSetupDlg::CIpCameraSetupDlg(QWidget* parent, SoundBackend* backend)
    : CMessageReceiver<QDialog>(parent),
      m_backend(backend),
      m_rotationBox(MakeCombo(this, 1129, kRotations, false)),
      m_compressionBox(MakeCombo(this, 1072, kCompressions, false)),
      m_resolutionBox(MakeCombo(this, 1073, kResolutions, true)),
      m_meter(new QProgressBar(this)),
      m_levelSlider(new QSlider(Qt::Horizontal, this))
{
    setWindowTitle(LoadStr(IDS_IPCAMERA_SETUP));
    m_meter->setObjectName(QStringLiteral("1258"));
    m_meter->setTextVisible(false);
    m_levelSlider->setObjectName(QStringLiteral("3041"));
    auto* form = new QFormLayout(this);
    form->addRow(LoadStr(IDS_IMAGE_ROTATION), m_rotationBox);
    form->addRow(LoadStr(IDS_IMAGE_COMPRESSION), m_compressionBox);
    form->addRow(LoadStr(IDS_RESOLUTION), m_resolutionBox);
    form->addRow(LoadStr(IDS_DOCTOR_MIC_LEVEL), m_meter);
    form->addRow(QString(), m_levelSlider);
    form->addRow(MakeOkCancel(this));
    m_messages.On(WM_AUDIO_BLOCK, [this](const AppMessageEvent&) {
        OnAudioBlock();
        return 0;
    });
}

// The input reports to this dialog, so it is closed before the dialog's own parts are destroyed,
// even if done() never ran.
CIpCameraSetupDlg::~CIpCameraSetupDlg()
{
    StopListening();
}

bool CIpCameraSetupDlg::IsListening() const
{
    return m_levelSource != nullptr;
}

void CIpCameraSetupDlg::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for instance after minimizing;
    // reloading then would throw away what the user has changed.
    if (!event->spontaneous())
        OnInitDialog();
    CMessageReceiver<QDialog>::showEvent(event);
}

void CIpCameraSetupDlg::OnInitDialog()
{
    m_meter->setRange(0, kLevelMax);
    m_meter->setValue(0);
    // The range must be set before the value below, as the slider clamps: a stored level of 20
    // would show as 15.
    m_levelSlider->setRange(0, kLevelMax);
    // Showing the dialog again starts a new input, so one left running is closed first.
    StopListening();
    m_levelSource = std::make_unique<WaveIn>(m_backend);
    const WAVEFORMATEX format = MakePcmFormat(8000, 1, 16);
    // Without a sound input the meter stays at 0; WaveIn logs why.
    if (!m_levelSource->Open(&format, this, kBlockBytes))
        m_levelSource.reset();

    SelectComboText(m_rotationBox, m_Rotation);
    SelectComboText(m_compressionBox, m_Compression);
    SelectComboText(m_resolutionBox, m_Resolution);
    m_levelSlider->setValue(m_MicLevel);
}

void CIpCameraSetupDlg::OnAudioBlock()
{
    // A notice that comes after the input was closed finds nothing to read.
    if (!m_levelSource)
        return;
    COleDateTime time;
    const QByteArray block = m_levelSource->Get(time);
    if (block.isEmpty())
        return;
    // A peak of -32768 has 16 bits: the meter shows full.
    m_meter->setValue(std::min(PeakBitLength(block), kLevelMax));
}

void CIpCameraSetupDlg::StopListening()
{
    m_levelSource.reset();
}

// OK, Cancel and Escape all end here. The input stops in each case, while the members change on OK
// alone.
void CIpCameraSetupDlg::done(int result)
{
    StopListening();
    if (result == QDialog::Accepted) {
        m_Rotation = m_rotationBox->currentText();
        m_Compression = m_compressionBox->currentText();
        m_Resolution = m_resolutionBox->currentText();
        m_MicLevel = m_levelSlider->value();
    }
    CMessageReceiver<QDialog>::done(result);
}
