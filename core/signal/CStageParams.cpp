/*
 * Gives a parameter record its defaults: the name "NULL" and a plain pass-through stage.
 */
#include "core/signal/CStageParams.h"

#include "core/signal/CStreamStage.h"

CStageParams::CStageParams() : m_strName(QStringLiteral("NULL")) {}

CStageParams::~CStageParams() = default;

std::unique_ptr<CStreamStage> CStageParams::CreateStage() const
{
    return std::make_unique<CStreamStage>();
}
