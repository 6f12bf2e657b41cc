#pragma once
// Parameters of a per-channel IIR filter stage.

#include "core/signal/CStageParams.h"

class CIirStageParams : public CStageParams
{
public:
    CIirStageParams();

    // name "HiPass" or "LoPass", label "(<cutoff>Hz) <family> order=<order>".
    void MakeLabel();
    // A CIirFilterStage with these values and a ring of 65536 samples.
    std::unique_ptr<CStreamStage> CreateStage() const override;

    // 2, 4, 6 or 8 by the order index; 0 for an index out of range.
    int GetOrder() const;

    int m_nHiPass = 0;      // 0 low-pass, 1 high-pass
    int m_nFamily = 0;      // 0 "Bessel", 1 "Butterworth", 2 "Chebyshev_05"
    int m_nOrderIndex = 0;  // 0..3
    double m_dCutoff = 10.0;
};
