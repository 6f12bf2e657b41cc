#pragma once
// The montage editor and the trace dialog as the application hands them to
// the montage list: each runs over the window the owner names when it
// opens.

#include "model/MontageDialogs.h"

#include <functional>

class QWidget;

class CMontageDialogs final : public MontageDialogs
{
public:
    /// \a owner names the window the dialogs open over; none: no owner.
    explicit CMontageDialogs(std::function<QWidget*()> owner = {}) : m_owner(std::move(owner)) {}

    int EditMontage(CMontage& montage, const QStringList& electrodes) override;
    bool EditTrace(TraceProperties& fields) override;

private:
    QWidget* Owner() const { return m_owner ? m_owner() : nullptr; }

    std::function<QWidget*()> m_owner;
};
