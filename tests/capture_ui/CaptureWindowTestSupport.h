#pragma once
// What a capture window under test needs around it: the application's
// services (the record cache, a clip cutter) and a view that keeps the
// segments and commands the window sends it.

#include "core/messages/AppMessages.h"
#include "model/AppServices.h"
#include "model/CVideoSegment.h"

#include <QKeyEvent>
#include <QString>

#include <utility>
#include <vector>

namespace capturetest {

class Services final : public AppServices
{
public:
    explicit Services(QString cache) : m_cache(std::move(cache)) { SetAppServices(this); }
    ~Services() override { SetAppServices(nullptr); }
    CPoint GetElectrodePlace(const QString&) const override { return {}; }
    bool IsMasterMode() const override { return false; }
    void UpdateAllDocViews(QObject*, int) override {}
    QString GetRecCachePath() const override { return m_cache; }
    ClipCutter* GetClipCutter() const override { return cutter; }

    ClipCutter* cutter = nullptr;

private:
    QString m_cache;
};

// The view's part: the segments it is told of and the commands it gets.
class View final : public CMessageReceiver<QObject>
{
public:
    View()
    {
        m_messages.On(WM_VIDEOREC_START, [this](const AppMessageEvent& e) {
            started.emplace_back(e.payload<CVideoSegment>());
            return 0;
        });
        m_messages.On(WM_VIDEOREC_STOP, [this](const AppMessageEvent& e) {
            stopped.emplace_back(e.payload<CVideoSegment>());
            return 0;
        });
        m_messages.On(WM_COMMAND, [this](const AppMessageEvent& e) {
            commands.push_back(UINT(e.wParam()));
            return 0;
        });
    }
    std::vector<CRefPtr<CVideoSegment>> started;
    std::vector<CRefPtr<CVideoSegment>> stopped;
    std::vector<UINT> commands;
    std::vector<int> keys; // pressed, as the window passed them on

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress)
            keys.push_back(static_cast<QKeyEvent*>(e)->key());
        return CMessageReceiver<QObject>::event(e);
    }
};

} // namespace capturetest
