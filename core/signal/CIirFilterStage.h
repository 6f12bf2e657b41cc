#pragma once
// A stage that filters every channel through a cascade of its own.

#include "core/signal/CBiquadCascade.h"
#include "core/signal/CIirStageParams.h"
#include "core/signal/CStreamStage.h"

#include <vector>

class CIirFilterStage : public CStreamStage
{
public:
    // Keeps a copy of the parameters and allocates a ring of 65536 samples.
    explicit CIirFilterStage(const CIirStageParams& params);
    ~CIirFilterStage() override;

    CStreamStage* Process(CStreamStage* next) override;
    // Designs one cascade per channel (replacing those of an earlier call);
    // rate and channels pass unchanged, delay 0.
    double Configure(double& rate, int& channels) override;

    const CIirStageParams& GetParams() const { return m_params; }
    const CBiquadCascade* GetCascade(int channel) const { return m_cascades[channel].get(); }

private:
    std::vector<std::unique_ptr<CBiquadCascade>> m_cascades;
    std::vector<CBiquadCascade*> m_cascadePointers;
    std::vector<float> m_scratch;  // frames on their way, filtered in place
    CIirStageParams m_params;
};
