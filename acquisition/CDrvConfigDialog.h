#pragma once
// A driver's service dialog as the driver sees it: the driver opens it
// through its host, keeps it while it is open and closes it when it goes.
// The window itself lives with the user-interface libraries.

class CDrvConfigDialog
{
public:
    virtual ~CDrvConfigDialog() = default;

    /// Closes the dialog and lets it go; the driver is not touched again.
    /// On the user-interface thread.
    virtual void Destroy() = 0;
    /// The amplifier's memory was read anew; from any thread, without
    /// waiting (the text is refilled on the user-interface thread).
    virtual void PostEepromRead() = 0;
};
