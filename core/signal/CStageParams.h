#pragma once
// A stage parameter record that can create a stage of its kind.

#include <QString>

#include <memory>

class CStreamStage;

class CStageParams
{
public:
    CStageParams();
    virtual ~CStageParams();

    // A plain stage without a ring; the caller owns it.
    virtual std::unique_ptr<CStreamStage> CreateStage() const;

    int m_nType = 0;
    QString m_strName;
    QString m_strLabel;
};
