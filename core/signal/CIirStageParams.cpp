/*
 * Turns a set of filter parameters into display texts, a filter order and a new stage that works
 * on its own copy of them.
 */
#include "core/signal/CIirStageParams.h"

#include "core/signal/BiquadDesign.h"
#include "core/signal/CIirFilterStage.h"

CIirStageParams::CIirStageParams()
{
    m_nType = 3;
    MakeLabel();
}

// Changing the public fields does not refresh the texts; call this again afterwards.
void CIirStageParams::MakeLabel()
{
    m_strName = m_nHiPass ? QStringLiteral("HiPass") : QStringLiteral("LoPass");
    const char* family = BiquadFamilyName(m_nFamily);
    m_strLabel = QString::asprintf("(%0.4gHz) %s order=%d", m_dCutoff, family ? family : "?",
                                   GetOrder());
}

std::unique_ptr<CStreamStage> CIirStageParams::CreateStage() const
{
    return std::make_unique<CIirFilterStage>(*this);
}

int CIirStageParams::GetOrder() const
{
    return m_nOrderIndex >= 0 && m_nOrderIndex < 4 ? 2 * (m_nOrderIndex + 1) : 0;
}
