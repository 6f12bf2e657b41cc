/*
 * Answers camera queries for generated cameras from states kept in memory and hands queries about
 * other devices to the wrapped machine system, if there is one. AddCamera builds a state whose
 * node name is the key; the device methods look that node up through Find and fall back to the
 * machine when it is not there. A mutex guards the list and the states. Pictures and tones are not
 * made here: VideoRequest and ToneGraph only describe them as FFmpeg filter graphs, or
 * VideoRequest hands over a packet source for the flash camera.
 */
#include "simulators/SimCameraSystem.h"

#include "simulators/SimFlashCamera.h"

#include <linux/videodev2.h>

namespace {

constexpr int kSoundRate = 48000;

// Formats offers each size at each interval, so 3 sizes and 2 intervals give 6 formats. An
// interval is seconds per picture as a fraction: {1, 25} is 1/25 s, or 25 pictures a second.
const QList<QPair<int, int>> kSizes = {{320, 240}, {640, 480}, {1280, 720}};
const QList<QPair<int, int>> kIntervals = {{1, 25}, {1, 15}};

} // namespace

SimCameraSystem::SimCameraSystem(CameraSystem* machine) : m_machine(machine) {}

// The index is the camera's place in the list and goes into its names: the first camera gets node
// "sim:camera0" and, without bus info of its own, "usb-sim-1.1". Cameras are only appended, so an
// index and its node stay valid.
int SimCameraSystem::AddCamera(const Camera& camera)
{
    std::lock_guard lock(m_mutex);
    auto state = std::make_shared<State>();
    const int index = int(m_cameras.size());
    state->camera = camera;
    state->info.name = camera.name;
    state->info.node = QStringLiteral("sim:camera%1").arg(index);
    state->info.busInfo = camera.busInfo.isEmpty() ? QStringLiteral("usb-sim-1.%1").arg(index + 1) : camera.busInfo;
    // soundCard counts only together with sound. With neither branch taken the sound device stays
    // empty, and SoundDevices leaves the camera out.
    if (camera.sound && camera.soundCard) {
        state->info.soundDevice = QStringLiteral("hw:CARD=Sim%1").arg(index);
    } else if (camera.sound) {
        state->info.soundDevice = camera.name + QStringLiteral(" sound");
        state->info.soundRequest = {QStringLiteral("lavfi"), ToneGraph(), {}};
    }
    // These keys are the ids SetControl accepts, and Controls describes the same two by hand. A
    // new control has to be added in both places.
    state->controls = {{V4L2_CID_BRIGHTNESS, 128}, {V4L2_CID_POWER_LINE_FREQUENCY, 1}};
    if (camera.crossbar) {
        state->crossbar.hasStandard = true;
        state->crossbar.standard = V4L2_STD_PAL_D;
        state->crossbar.inputs = 2;
        state->crossbar.input = 0;
    }
    m_cameras.append(state);
    return index;
}

// The arealtime filter at the end holds the samples to the clock; without it the graph would
// deliver them as fast as they are read.
QString SimCameraSystem::ToneGraph()
{
    return QStringLiteral("sine=frequency=1000:sample_rate=%1,aformat=channel_layouts=stereo,arealtime").arg(kSoundRate);
}

// The caller must hold m_mutex. The pointer belongs to the shared state in the list, so use it
// only under the lock.
SimCameraSystem::State* SimCameraSystem::Find(const CameraDeviceInfo& device)
{
    for (const auto& state : m_cameras) {
        if (state->info.node == device.node)
            return state.get();
    }
    return nullptr;
}

// The machine is asked before the lock is taken, so a slow device scan does not hold up other
// calls on the generated cameras.
QList<CameraDeviceInfo> SimCameraSystem::VideoDevices()
{
    QList<CameraDeviceInfo> devices = m_machine ? m_machine->VideoDevices() : QList<CameraDeviceInfo>();
    std::lock_guard lock(m_mutex);
    for (const auto& state : m_cameras)
        devices.append(state->info);
    return devices;
}

QStringList SimCameraSystem::SoundDevices()
{
    QStringList names = m_machine ? m_machine->SoundDevices() : QStringList();
    std::lock_guard lock(m_mutex);
    for (const auto& state : m_cameras) {
        if (!state->info.soundDevice.isEmpty())
            names.append(state->info.soundDevice);
    }
    return names;
}

QList<CaptureFormatGroup> SimCameraSystem::Formats(const CameraDeviceInfo& device)
{
    {
        // The inner block ends the lock before the machine is asked below; Controls, SetControl
        // and the crossbar methods do the same.
        std::lock_guard lock(m_mutex);
        if (Find(device)) {
            CaptureFormatGroup group{QStringLiteral("RGB3"), QStringLiteral("24-bit RGB 8-8-8"), {}};
            for (const auto& [w, h] : kSizes) {
                for (const auto& [num, den] : kIntervals)
                    group.formats.append({group.fourcc, w, h, num, den});
            }
            return {group};
        }
    }
    return m_machine ? m_machine->Formats(device) : QList<CaptureFormatGroup>();
}

QList<CameraControl> SimCameraSystem::Controls(const CameraDeviceInfo& device)
{
    {
        std::lock_guard lock(m_mutex);
        if (State* state = Find(device)) {
            CameraControl brightness;
            brightness.id = V4L2_CID_BRIGHTNESS;
            brightness.name = QStringLiteral("Brightness");
            brightness.maximum = 255;
            brightness.defaultValue = 128;
            brightness.value = state->controls.value(brightness.id);
            CameraControl mains;
            mains.id = V4L2_CID_POWER_LINE_FREQUENCY;
            mains.name = QStringLiteral("Power Line Frequency");
            mains.kind = CameraControl::Menu;
            mains.maximum = 2;
            // The value is an index into the menu, so 1 selects "50 Hz" and the maximum of 2 is
            // the last entry.
            mains.defaultValue = 1;
            mains.value = state->controls.value(mains.id);
            mains.menu = {QStringLiteral("Disabled"), QStringLiteral("50 Hz"), QStringLiteral("60 Hz")};
            return {brightness, mains};
        }
    }
    return m_machine ? m_machine->Controls(device) : QList<CameraControl>();
}

bool SimCameraSystem::SetControl(const CameraDeviceInfo& device, quint32 id, int value)
{
    {
        std::lock_guard lock(m_mutex);
        if (State* state = Find(device)) {
            // An unknown id on a generated camera fails here and is not passed to the machine,
            // which does not own the node.
            if (!state->controls.contains(id))
                return false;
            state->controls[id] = value;
            return true;
        }
    }
    return m_machine && m_machine->SetControl(device, id, value);
}

CameraCrossbar SimCameraSystem::GetCrossbar(const CameraDeviceInfo& device)
{
    {
        std::lock_guard lock(m_mutex);
        if (State* state = Find(device))
            return state->crossbar;
    }
    return m_machine ? m_machine->GetCrossbar(device) : CameraCrossbar{};
}

// Takes over each field only when it is usable: a zero standard keeps the old one, and so does an
// input outside the card's range. With 2 inputs, 1 is accepted while 2 and -1 change nothing.
void SimCameraSystem::SetCrossbar(const CameraDeviceInfo& device, const CameraCrossbar& crossbar)
{
    {
        std::lock_guard lock(m_mutex);
        if (State* state = Find(device)) {
            if (state->crossbar.hasStandard && crossbar.standard)
                state->crossbar.standard = crossbar.standard;
            if (state->crossbar.inputs > 1 && crossbar.input >= 0 && crossbar.input < state->crossbar.inputs)
                state->crossbar.input = crossbar.input;
            return;
        }
    }
    if (m_machine)
        m_machine->SetCrossbar(device, crossbar);
}

// Copies the two settings it needs under the lock and builds the request without it. An invalid
// format is replaced by 640x480 at 25 pictures a second.
CameraOpenRequest SimCameraSystem::VideoRequest(const CameraDeviceInfo& device, const CaptureFormat& format)
{
    double seconds = 0;
    bool flash = false;
    {
        std::lock_guard lock(m_mutex);
        const State* state = Find(device);
        if (!state)
            return m_machine ? m_machine->VideoRequest(device, format) : CameraOpenRequest{};
        seconds = state->camera.seconds;
        flash = state->camera.flash;
    }
    const CaptureFormat use = format.IsValid() ? format : CaptureFormat{QStringLiteral("RGB3"), 640, 480, 1, 25};
    // The flash source takes a whole number of pictures a second, so the interval is inverted by
    // integer division: 1/15 gives 15. A zero numerator would divide by zero and gives 25 instead.
    if (flash)
        return {QStringLiteral("flash"), device.node, {},
                std::make_shared<SimFlashPackets>(use.width, use.height,
                                                  use.intervalNum > 0 ? use.intervalDen / use.intervalNum : 25)};
    // The rate is the interval turned over, so numerator and denominator swap places: an interval
    // of 1/25 becomes rate=25/1.
    QString graph = QStringLiteral("testsrc=size=%1x%2:rate=%3/%4")
                        .arg(use.width)
                        .arg(use.height)
                        .arg(use.intervalDen)
                        .arg(use.intervalNum);
    // The duration is an option of testsrc, so it has to be appended before the comma that starts
    // the next filter.
    if (seconds > 0)
        graph += QStringLiteral(":duration=%1").arg(seconds);
    // A red band along the top tells an upright picture in the right colours.
    graph += QStringLiteral(",drawbox=x=0:y=0:w=iw:h=ih/8:color=red:t=fill,realtime");
    return {QStringLiteral("lavfi"), graph, {}};
}

// Names are trimmed before comparing, so "button, camera" matches too. The first match returns, so
// "camera,camera" still gives one pair: the default camera as sim:camera0 and the flash camera as
// sim:camera1.
std::unique_ptr<SimCameraSystem> SimCameraSystem::FromEnvironment(const QString* value)
{
    const QString text = value ? *value : qEnvironmentVariable("VELMORA_SIMULATE");
    for (const QString& kind : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (kind.trimmed() == QLatin1String("camera")) {
            auto system = std::make_unique<SimCameraSystem>(&MachineCameraSystem());
            system->AddCamera({});
            Camera flash;
            flash.name = QStringLiteral("Flash camera");
            flash.sound = false;
            flash.flash = true;
            system->AddCamera(flash);
            return system;
        }
    }
    return nullptr;
}
