#pragma once
// The drivers' way to the main window: posts their messages to it while it
// exists. The window lets go before it goes, so a worker never posts to a
// window that is being destroyed.

#include "acquisition/DriverHost.h"

#include <functional>
#include <mutex>

class CWindowDriverHost final : public DriverHost
{
public:
    /// \a target (null: none) receives the messages from now on.
    void SetTarget(QObject* target);

    void Post(UINT message, WPARAM wParam, LPARAM lParam) override;

    using Hid4DialogFactory = std::function<CDrvConfigDialog*(CDrvHid4&)>;
    /// How the HID amplifier's service dialog is made (by the window
    /// libraries); without one the driver opens none.
    void SetHid4DialogFactory(Hid4DialogFactory factory) { m_hid4Dialog = std::move(factory); }
    CDrvConfigDialog* CreateHid4ConfigDialog(CDrvHid4& driver) override
    {
        return m_hid4Dialog ? m_hid4Dialog(driver) : nullptr;
    }

    using ChannelsDialogFactory = std::function<CDrvConfigDialog*(CDrvHidA2&)>;
    /// How the model A amplifier's channels dialog is made.
    void SetChannelsDialogFactory(ChannelsDialogFactory factory) { m_channelsDialog = std::move(factory); }
    CDrvConfigDialog* CreateChannelsConfigDialog(CDrvHidA2& driver) override
    {
        return m_channelsDialog ? m_channelsDialog(driver) : nullptr;
    }

    using PropertiesRunner = std::function<bool(const EegPropertiesRequest&)>;
    /// How the EEG properties dialog is run; without one nothing changes.
    void SetPropertiesRunner(PropertiesRunner runner) { m_properties = std::move(runner); }
    bool EditEegProperties(const EegPropertiesRequest& request) override
    {
        return m_properties && m_properties(request);
    }

private:
    Hid4DialogFactory m_hid4Dialog;
    ChannelsDialogFactory m_channelsDialog;
    PropertiesRunner m_properties;
    std::mutex m_lock;
    QObject* m_target = nullptr;
};
