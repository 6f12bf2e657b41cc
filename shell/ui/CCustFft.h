#pragma once
// The "Spectral analysis" page of the settings: the eight rhythm bands of
// the maps, the frequency axis, the epoch length, normalisation, window,
// mapping and map scaling. Apply hands them to the application and tells
// every view, so that open analysis windows compute again.

#include "model/CBandSetting.h"
#include "shell/ui/CPropertyPage.h"

#include <array>
#include <functional>

class CAppSettings;
class QCheckBox;
class QComboBox;
class QLineEdit;

class CCustFft : public CPropertyPage
{
    Q_OBJECT
public:
    static constexpr int IDD = 341;
    static constexpr int IDC_MIN = 1090;
    static constexpr int IDC_MAX = 1075;
    static constexpr int IDC_GRID = 1034;
    static constexpr int IDC_EPOCH = 1072;
    static constexpr int IDC_NORM = 1073;
    static constexpr int IDC_WINDOW = 1009;
    static constexpr int IDC_MAPPING = 1076;
    static constexpr int IDC_SCALING = 1074;
    static constexpr int IDC_BAND_ENABLED = 2771; // + band index
    static constexpr int IDC_BAND_NAME = 2781;
    static constexpr int IDC_BAND_LOW = 2751;
    static constexpr int IDC_BAND_HIGH = 2761;
    static constexpr int kMinGrid = 1;
    static constexpr int kMaxGrid = 50;
    /// "EpochPow" of the first epoch entry (64 points).
    static constexpr int kFirstEpochPow = 6;

    struct Services {
        /// The bands and spectral values the page edits.
        CAppSettings* settings = nullptr;
        std::function<void(int gridType, int epochPow, int window, int normPow, int absMaps)> setSpectrumParams;
        std::function<void(int hint)> updateAllViews;
    };

    explicit CCustFft(Services services, QWidget* parent = nullptr);

    bool OnApply() override;
    bool IsChanged() const override;

    const CBandSetting& GetBand(int index) const { return m_Bands[size_t(index)]; }

protected:
    void OnInitDialog() override;
    bool DoDataExchange(const CDataExchange& dx) override;

private:
    struct Row {
        QCheckBox* enabled;
        QLineEdit* name;
        QLineEdit* low;
        QLineEdit* high;
    };

    Services m_services;
    std::array<CBandSetting, CBandSetting::kCount> m_Bands;
    int m_nMax = 40;
    int m_nMin = 0;
    int m_nGrid = 10;
    int m_nGridType = 2;
    int m_nEpoch = 2;
    int m_nWindow = 1;
    int m_nNorm = 3;
    int m_bMapsAbsVal = 0;

    QLineEdit* m_min;
    QLineEdit* m_max;
    QLineEdit* m_grid;
    QComboBox* m_epoch;
    QComboBox* m_norm;
    QComboBox* m_window;
    QComboBox* m_mapping;
    QComboBox* m_scaling;
    std::array<Row, CBandSetting::kCount> m_rows{};
};
