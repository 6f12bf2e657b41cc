#pragma once
// The montage editor and the trace dialog as the montage list runs them.
// The application hands out the real dialogs (AppServices::
// GetMontageDialogs); tests answer with their own.

#include "model/TraceProperties.h"

class CMontage;

class MontageDialogs
{
public:
    /// The editor's answer that keeps the edited montage as a new variant.
    static constexpr int kSaveVariant = 3;

    virtual ~MontageDialogs() = default;

    /// Edits \a montage, a copy the caller owns, offering \a electrodes.
    /// IDOK, IDCANCEL or kSaveVariant.
    virtual int EditMontage(CMontage& montage, const QStringList& electrodes) = 0;
    /// Edits \a fields; true on OK.
    virtual bool EditTrace(TraceProperties& fields) = 0;
};
