#pragma once
// A stage that low-passes every channel with a FIR filter and passes on one
// frame of every `factor` frames.

#include "core/signal/CStreamStage.h"

class CFirDecimatorStage : public CStreamStage
{
public:
    CFirDecimatorStage();

    // The ring must hold more than taps * channels samples, or no block
    // ever completes.
    void Init(const CFirRecord& record, int n) override;
    CStreamStage* Process(CStreamStage* next) override;
    bool HasBlock() const override;
    // Delay taps / rate / 2; the output rate is rate / factor.
    double Configure(double& rate, int& channels) override;

    int GetTaps() const { return m_nTaps; }
    int GetFactor() const { return m_nFactor; }

private:
    const double* m_pCoefficients = nullptr;  // the record's
    int m_nTaps = 0;
    int m_nFactor = 1;
};
