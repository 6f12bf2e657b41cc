#pragma once
// The driver of the model A amplifiers: 8 to 20 EEG channels and an
// optional ECG input, 16-bit samples at 400 Hz, one report per frame, and
// a 328-byte memory that holds the amplifier's record twice. It runs on
// the HID amplifier's worker and keeps its photic handling; the memory,
// the reports, the chain, the impedance block and the overscale flags are
// its own. The memory's parse goes straight to the chain (no gain
// calibration).

#include "acquisition/amplifier/CEepromRecord.h"
#include "acquisition/amplifier/CModelAEepromTransfer.h"
#include "acquisition/amplifier/ModelAEeprom.h"
#include "acquisition/drivers/CDrvHid4.h"

#include <array>

class CDrvHidA2 : public CDrvHid4
{
public:
    static constexpr WORD kProduct = 0x0416;
    static constexpr double kRate = 400.0;
    /// Samples beyond this (either sign) are over scale.
    static constexpr double kOverscale = 30000.0;
    /// The slot of the optional ECG input in every frame.
    static constexpr int kEcgSample = 19;

    /// As CDrvHid4::Create.
    static CDrvHidA2* Create(const QString& path, DriverHost* host, UsbDeviceContext* context = nullptr,
                             DrvClock* clock = nullptr, bool startWorker = true);

    int GetOverscaleMask(int* mask) override;
    double GetLowCut() const override { return 0.5; }
    int Query(DWORD code) override;
    QString GetDescription() const override;

    void LoadSettings() override;
    void OnReport(const BYTE* payload) override;
    void CalcCalibration() override;
    bool WriteConfig() override;
    void ReadEeprom() override;
    void SerializeConfig(CArchive& ar) override;

    /// Replaces the record by the default of \a series (1 or 2) with \a n
    /// channels and applies it; an unsupported count says "Can't init
    /// eeprom with %d channels!" and changes nothing.
    bool InitEeprom(int series, int n);
    /// The record in force (a copy).
    CEepromRecord GetRecord() const;
    /// Replaces the record as the channels dialog edits it; what it says
    /// takes effect when it is written into the amplifier and read back.
    void SetRecord(const CEepromRecord& record);
    /// Takes \a record as if it had been read from the amplifier; false
    /// (and the message) for a channel count its type does not have.
    bool ApplyRecord(const CEepromRecord& record);

    /// The samples of the last frame pushed into the chain, one per active
    /// channel.
    std::vector<float> GetLastFrame() const;
    /// Stages of the chain, the output ring included; 0 without a chain.
    int GetStageCount() const;

    /// Sample \a raw of a frame as the record \a type codes it: signed for
    /// type 2, offset binary for type 1.
    static float DecodeSample(const BYTE* raw, int type);

protected:
    CDrvHidA2(const QString& path, DriverHost* host, UsbDeviceContext* context, DrvClock* clock);
    ~CDrvHidA2() override;

    int OutputRingSize() const override;
    CDrvConfigDialog* CreateConfigDialog() override;

private:
    void OnModelAEeprom(const BYTE* payload);
    void ParseImage(const ModelAEeprom::Image& image);
    void OnModelAFrame(const BYTE* payload);

    // Under m_Lock.
    CModelAEepromTransfer m_ModelATransfer;
    CEepromRecord m_Record;
    float m_OtherScale = 0.0f;
    float m_ReferenceScale = 0.0f;
    std::vector<double> m_ImpScales;
    std::array<int, CHid4Config::kMaxChannels> m_Overscale{};
    int m_AnyOverscale = 0;
    std::array<float, 32> m_Samples{};
    std::vector<double> m_ImpBlockValues;
    bool m_bWrongCountShown = false;
};
