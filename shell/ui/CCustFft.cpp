/*
 * Edits a working copy of the spectral settings, held in the page's members. OnInitDialog fills
 * the copy from the application's settings, DoDataExchange moves it to and from the controls, and
 * IsChanged compares it with the settings. OnApply reads the controls, stores the bands and axis
 * itself, hands the five combo choices to a service and then notifies the views. The epoch is held
 * as a list index, kFirstEpochPow below the stored power, so each crossing between copy and
 * settings has to shift it.
 */
#include "shell/ui/CCustFft.h"

#include "core/messages/UpdateHints.h"
#include "core/strings/StringTable.h"
#include "shell/CAppSettings.h"
#include "shell/SettingsText.h"
#include "shell/ui/IntegerEdit.h"
#include "shell/ui/SaveTablesFftStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Each count is the length of a run of consecutive string ids starting at the matching
// IDS_FFT_..._FIRST. An entry's position is also the value kept, so reordering the strings would
// change what stored settings mean. The five epochs stand for powers 6 to 10, that is 64 to 1024
// points.
constexpr int kEpochs = 5;
constexpr int kNorms = 4;
constexpr int kWindows = 5;
constexpr int kMappings = 3;
constexpr int kScalings = 2;

QComboBox* FillCombo(QComboBox* combo, UINT first, int count)
{
    for (int i = 0; i < count; ++i)
        combo->addItem(LoadStr(first + UINT(i)));
    // Handing the combo back lets the constructor create, name, fill and assign it in one
    // expression.
    return combo;
}

// A stored choice outside the list selects nothing, and reads back as it was.
void ExchangeIndex(const CDataExchange& dx, QComboBox* combo, int& value)
{
    // With five entries a stored 7 shows as -1, no selection; on saving, the index is still -1, so
    // the 7 is left alone unless the user picks an entry.
    if (!dx.m_bSaveAndValidate)
        combo->setCurrentIndex(value >= 0 && value < combo->count() ? value : -1);
    else if (combo->currentIndex() >= 0)
        value = combo->currentIndex();
}

} // namespace

CCustFft::CCustFft(Services services, QWidget* parent)
    : CPropertyPage(IDD, LoadStr(IDS_PAGE_SPECTRAL), parent), m_services(std::move(services))
{
    m_min = Named(new QLineEdit(this), IDC_MIN);
    m_max = Named(new QLineEdit(this), IDC_MAX);
    m_grid = Named(new QLineEdit(this), IDC_GRID);
    for (QLineEdit* edit : {m_min, m_max, m_grid})
        edit->setMaximumWidth(60);
    m_epoch = FillCombo(Named(new QComboBox(this), IDC_EPOCH), IDS_FFT_EPOCH_FIRST, kEpochs);
    m_norm = FillCombo(Named(new QComboBox(this), IDC_NORM), IDS_FFT_NORM_FIRST, kNorms);
    m_window = FillCombo(Named(new QComboBox(this), IDC_WINDOW), IDS_FFT_WINDOW_FIRST, kWindows);
    m_mapping = FillCombo(Named(new QComboBox(this), IDC_MAPPING), IDS_FFT_MAPPING_FIRST, kMappings);
    m_scaling = FillCombo(Named(new QComboBox(this), IDC_SCALING), IDS_FFT_SCALING_FIRST, kScalings);

    auto* axis = new QGroupBox(LoadStr(IDS_FFT_AXIS), this);
    auto* axisBox = new QHBoxLayout(axis);
    // The edits were created as children of the page; adding them to this layout moves them into
    // the group box.
    axisBox->addWidget(new QLabel(LoadStr(IDS_FFT_FROM), axis));
    axisBox->addWidget(m_min);
    axisBox->addWidget(new QLabel(LoadStr(IDS_FFT_TO), axis));
    axisBox->addWidget(m_max);
    axisBox->addWidget(new QLabel(LoadStr(IDS_FFT_GRID), axis));
    axisBox->addWidget(m_grid);
    axisBox->addStretch(1);

    auto* options = new QGridLayout;
    const std::pair<UINT, QComboBox*> combos[] = {{IDS_FFT_EPOCH, m_epoch},
                                                  {IDS_FFT_NORM, m_norm},
                                                  {IDS_FFT_WINDOW, m_window},
                                                  {IDS_FFT_MAPPING, m_mapping},
                                                  {IDS_FFT_SCALING, m_scaling}};
    int row = 0;
    for (const auto& [label, combo] : combos) {
        options->addWidget(new QLabel(LoadStr(label), this), row, 0);
        options->addWidget(combo, row++, 1);
        // The activated signal comes from a user's choice, not from setCurrentIndex, so filling
        // the page does not report a change. The same holds for clicked and editingFinished below,
        // as against setChecked and setText.
        connect(combo, &QComboBox::activated, this, &CCustFft::OnChange);
    }

    auto* rhythms = new QGroupBox(LoadStr(IDS_FFT_RHYTHMS), this);
    auto* bands = new QGridLayout(rhythms);
    bands->addWidget(new QLabel(LoadStr(IDS_FFT_BAND_NAME), rhythms), 0, 1);
    bands->addWidget(new QLabel(LoadStr(IDS_FFT_BAND_LOW), rhythms), 0, 2);
    bands->addWidget(new QLabel(LoadStr(IDS_FFT_BAND_HIGH), rhythms), 0, 3);
    // Control ids are a base plus the band index, and the bases lie ten apart, so the ids stay
    // distinct for up to ten bands. The third band (i = 2) has 2773, 2783, 2753 and 2763, and sits
    // in grid row 3, because row 0 holds the headings.
    for (int i = 0; i < CBandSetting::kCount; ++i) {
        Row& r = m_rows[size_t(i)];
        r.enabled = Named(new QCheckBox(QString::number(i + 1), rhythms), IDC_BAND_ENABLED + i);
        r.name = Named(new QLineEdit(rhythms), IDC_BAND_NAME + i);
        r.low = Named(new QLineEdit(rhythms), IDC_BAND_LOW + i);
        r.high = Named(new QLineEdit(rhythms), IDC_BAND_HIGH + i);
        r.low->setMaximumWidth(70);
        r.high->setMaximumWidth(70);
        bands->addWidget(r.enabled, i + 1, 0);
        bands->addWidget(r.name, i + 1, 1);
        bands->addWidget(r.low, i + 1, 2);
        bands->addWidget(r.high, i + 1, 3);
        connect(r.enabled, &QCheckBox::clicked, this, &CCustFft::OnChange);
        for (QLineEdit* edit : {r.name, r.low, r.high})
            connect(edit, &QLineEdit::editingFinished, this, &CCustFft::OnChange);
    }
    // The empty row after the last band takes the spare height, which keeps the band rows together
    // at the top.
    bands->setRowStretch(CBandSetting::kCount + 1, 1);
    for (QLineEdit* edit : {m_min, m_max, m_grid})
        connect(edit, &QLineEdit::editingFinished, this, &CCustFft::OnChange);

    auto* left = new QVBoxLayout;
    left->addWidget(axis);
    left->addLayout(options);
    left->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 3);
    layout->addWidget(rhythms, 2);
}

void CCustFft::OnInitDialog()
{
    // The settings pointer is required: it is used here, in IsChanged and in OnApply without a
    // test, while the two service functions may be left empty.
    const CAppSettings& app = *m_services.settings;
    m_Bands = app.m_Bands;
    m_nMax = app.m_nSpectrMax;
    m_nMin = app.m_nSpectrMin;
    m_nGrid = app.m_nSpectrGrid;
    m_nGridType = app.m_nGridType;
    // A stored power of 8 becomes index 2. A power of 5 becomes -1, which selects nothing and goes
    // back as 5 if left untouched.
    m_nEpoch = app.m_nEpochPow - kFirstEpochPow;
    m_nWindow = app.m_nSpectrWindow;
    m_nNorm = app.m_nSpectrNorm;
    m_bMapsAbsVal = app.m_bMapsAbsVal;
    UpdateData(false);
}

bool CCustFft::DoDataExchange(const CDataExchange& dx)
{
    if (dx.m_bSaveAndValidate) {
        // The three numbers are read into locals first, so a field that fails leaves all the
        // members as they were. Only the grid is given limits here, 1 to 50.
        int minimum = 0, maximum = 0, grid = 0;
        if (!ReadIntegerEdit(m_min, minimum) || !ReadIntegerEdit(m_max, maximum)
            || !ReadIntegerEdit(m_grid, grid, kMinGrid, kMaxGrid))
            return false;
        m_nMin = minimum;
        m_nMax = maximum;
        m_nGrid = grid;
    } else {
        m_min->setText(QString::number(m_nMin));
        m_max->setText(QString::number(m_nMax));
        m_grid->setText(QString::number(m_nGrid));
    }
    ExchangeIndex(dx, m_epoch, m_nEpoch);
    ExchangeIndex(dx, m_norm, m_nNorm);
    ExchangeIndex(dx, m_window, m_nWindow);
    ExchangeIndex(dx, m_mapping, m_nGridType);
    ExchangeIndex(dx, m_scaling, m_bMapsAbsVal);
    for (int i = 0; i < CBandSetting::kCount; ++i) {
        CBandSetting& band = m_Bands[size_t(i)];
        const Row& r = m_rows[size_t(i)];
        if (dx.m_bSaveAndValidate) {
            band.m_bEnabled = r.enabled->isChecked() ? 1 : 0;
            band.m_strName = r.name->text();
            // Band texts cannot stop the exchange; only the three integer fields above make it
            // return false.
            band.m_fLow = SettingsText::ParseBandFrequency(r.low->text());
            band.m_fHigh = SettingsText::ParseBandFrequency(r.high->text());
        } else {
            r.enabled->setChecked(band.m_bEnabled != 0);
            r.name->setText(band.m_strName);
        }
        // Read or not, the edits show the value in the one-decimal form.
        r.low->setText(SettingsText::FormatBandFrequency(band.m_fLow));
        r.high->setText(SettingsText::FormatBandFrequency(band.m_fHigh));
    }
    return true;
}

bool CCustFft::IsChanged() const
{
    const CAppSettings& app = *m_services.settings;
    // The members are compared, not the controls, so an edit counts only after an exchange has
    // read it. The epoch index is shifted back to a power first.
    return m_Bands != app.m_Bands || m_nMax != app.m_nSpectrMax || m_nMin != app.m_nSpectrMin
        || m_nGrid != app.m_nSpectrGrid || m_nGridType != app.m_nGridType
        || m_nEpoch + kFirstEpochPow != app.m_nEpochPow || m_nWindow != app.m_nSpectrWindow
        || m_nNorm != app.m_nSpectrNorm || m_bMapsAbsVal != app.m_bMapsAbsVal;
}

bool CCustFft::OnApply()
{
    // A failed read returns before the settings are touched, so they are not left half updated.
    if (!UpdateData(true))
        return false;
    CAppSettings& app = *m_services.settings;
    app.m_Bands = m_Bands;
    app.m_nSpectrMax = m_nMax;
    app.m_nSpectrMin = m_nMin;
    app.m_nSpectrGrid = m_nGrid;
    // The combo choices are not written to the settings here; they leave the page only through
    // this service, with the epoch as a power again (index 2 goes out as 8).
    if (m_services.setSpectrumParams)
        m_services.setSpectrumParams(m_nGridType, m_nEpoch + kFirstEpochPow, m_nWindow, m_nNorm, m_bMapsAbsVal);
    // The views are told last, so that a view reading the settings on this hint finds the new
    // bands and axis.
    if (m_services.updateAllViews)
        m_services.updateAllViews(int(HINT_SPECTRAL_SETTINGS));
    return CPropertyPage::OnApply();
}
