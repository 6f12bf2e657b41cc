#pragma once
// The window that flags overscaled channels while the recorder runs. The
// recorder owns one; the application gives it the real window, tests and
// tools keep the null one.

class OverscaleIndicator
{
public:
    virtual ~OverscaleIndicator() = default;

    /// The recorder started: create the (hidden) window and its polling.
    virtual void Create() = 0;
    /// The recorder stopped: destroy the window.
    virtual void Destroy() = 0;
};

class NullOverscaleIndicator final : public OverscaleIndicator
{
public:
    void Create() override {}
    void Destroy() override {}
};
