/*
 * Turns a kind string into a running simulated device and the driver that reads it. Start has to
 * come first: it fills m_pty for rs232, or m_device and m_path for the other kinds, and
 * CreateDriver works from those. Unplug and PlugAgain move the same m_device out of and back into
 * m_set, so only m_path and the context's instance are renewed.
 */
#include "tools/vmtool/SimulatedSource.h"

#include "acquisition/drivers/CDrvHid4.h"
#include "acquisition/drivers/CDrvHidA2.h"
#include "acquisition/drivers/CDrvRadio.h"
#include "acquisition/drivers/CDrvRs.h"
#include "acquisition/drivers/CDrv_nRF24.h"
#include "core/settings/Profile.h"
#include "simulators/SimHid4Amplifier.h"
#include "simulators/SimModelAAmplifier.h"
#include "simulators/SimRs232Pty.h"
#include "simulators/SimWirelessReceiver.h"

#include <cstdio>

namespace {

bool IsHid4(const QString& kind)
{
    return kind == QLatin1String("hid4") || kind == QLatin1String("hid4-50");
}

} // namespace

bool SimulatedSource::IsKind(const QString& kind)
{
    return CanUnplug(kind) || kind == QLatin1String("nrf24") || kind == QLatin1String("radio")
           || kind == QLatin1String("rs232");
}

bool SimulatedSource::CanUnplug(const QString& kind)
{
    return IsHid4(kind) || IsSimulatedModelAKind(kind);
}

// m_context takes its opener from m_set, so m_set must stay declared before it in the class.
SimulatedSource::SimulatedSource(QString kind) : m_kind(std::move(kind)), m_context(m_set.Opener()) {}

SimulatedSource::~SimulatedSource()
{
    // m_pty is also set when its own Start failed, so Stop can run on one that never started.
    if (m_pty)
        m_pty->Stop();
}

bool SimulatedSource::Start()
{
    if (m_kind == QLatin1String("rs232")) {
        m_pty = std::make_unique<SimRs232Pty>(SimRs232Amplifier());
        if (!m_pty->Start()) {
            std::fprintf(stderr, "vmtool record: no pseudo-terminal for the serial amplifier\n");
            return false;
        }
        // The driver opens the port the settings name.
        WriteProfileString(QStringLiteral("Velmora"), QStringLiteral("ComPort"), m_pty->GetPortName());
        return true;
    }
    // Checked only here because the serial amplifier above needs no device set.
    if (!m_set.IsValid())
        return false;
    if (IsHid4(m_kind)) {
        // "hid4-50" passes 50, plain "hid4" passes 25.
        auto amplifier = std::make_shared<SimHid4Amplifier>(m_kind == QLatin1String("hid4-50") ? 50 : 25);
        m_device = amplifier;
        m_path = m_set.Plug(m_device);
        amplifier->Start();
    } else if (IsSimulatedModelAKind(m_kind)) {
        auto amplifier = MakeSimulatedModelA(m_kind);
        m_device = amplifier;
        m_path = m_set.Plug(m_device);
        amplifier->Start();
    } else {
        // A receiver streams from when it is made.
        m_device = SimWirelessReceiver::FromKind(m_kind);
        if (!m_device)
            return false;
        m_path = m_set.Plug(m_device);
    }
    m_context.SetDeviceInstance(m_set.Instance(m_path));
    return true;
}

CVmDrv* SimulatedSource::CreateDriver(DriverHost* host)
{
    if (m_pty)
        return CDrvRs::Create(host);
    if (IsHid4(m_kind))
        return CDrvHid4::Create(m_path, host, &m_context);
    if (IsSimulatedModelAKind(m_kind))
        return CDrvHidA2::Create(m_path, host, &m_context);
    if (m_kind == QLatin1String("radio"))
        return CDrvRadio::Create(m_path, host, m_set.Opener());
    return CDrv_nRF24::Create(m_path, host, m_set.Opener());
}

bool SimulatedSource::IsLost(const CVmDrv* driver) const
{
    // The kind test comes first, so the cast is never reached for a receiver or the serial
    // amplifier.
    return IsUsbAmplifier() && !static_cast<const CDrvHid4*>(driver)->IsAmplifierOpen();
}

void SimulatedSource::Unplug()
{
    m_set.Unplug(m_path);
}

void SimulatedSource::PlugAgain()
{
    // The path may differ from the one before the pull, so the instance is looked up afresh.
    m_path = m_set.Plug(m_device);
    m_context.SetDeviceInstance(m_set.Instance(m_path));
}

bool SimulatedSource::IsPlugged() const
{
    // After Unplug m_path keeps its old value; the empty instance at that path is what tells.
    return m_pty || !m_set.Instance(m_path).isEmpty();
}
