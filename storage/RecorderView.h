#pragma once
// What the recorder needs of a view that monitors live data: the window
// its new-data messages go to. The EEG view implements it.

class QObject;

class RecorderView
{
public:
    virtual ~RecorderView() = default;

    /// Receives the recorder's posted messages (WM_DRV_NEWDATA); must live
    /// while the view is registered.
    virtual QObject* GetViewWindow() = 0;
};
