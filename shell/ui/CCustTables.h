#pragma once
// The "Tables" page of the settings: the values the main window's combos
// offer for sensitivity, paper speed and the two filters, as lists of
// numbers. A list is tidied when its edit is left (numbers only, above 0,
// ascending); Apply writes all four when the values of one differ from
// those the page opened with, and the combos take them up.

#include "display/ViewServices.h"
#include "shell/ui/CPropertyPage.h"

#include <array>
#include <functional>

class QLineEdit;
class QPushButton;

class CCustTables : public CPropertyPage
{
    Q_OBJECT
public:
    static constexpr int IDD = 320;
    static constexpr int IDC_SENSITIVITY = 322;
    static constexpr int IDC_SPEED = 323;
    static constexpr int IDC_LOWPASS = 324;
    static constexpr int IDC_HIGHPASS = 325;
    static constexpr int IDC_DEFAULTS = 3242;
    static constexpr int kLists = 4;

    struct Services {
        /// Reads the lists into the application again and refills the
        /// main window's combos.
        std::function<void()> reloadScaleTables;
    };

    explicit CCustTables(Services services, QWidget* parent = nullptr);

    /// \a text as the page keeps it: see SettingsText::NormalizeScaleTable.
    static void Normalize(QString& text);

    bool OnApply() override;
    bool IsChanged() const override;

    /// Any list edit left: every list tidied and shown again.
    void OnEditFinished();
    void OnRestoreDefaults();

    QString GetText(int list) const { return m_strText[size_t(list)]; }

protected:
    void OnInitDialog() override;
    bool DoDataExchange(const CDataExchange& dx) override;

private:
    struct List {
        const char* value; // the product section's value
        ScaleList scale;
        int id;
        UINT label;
    };
    static const std::array<List, kLists> kListInfo;

    Services m_services;
    std::array<QString, kLists> m_strText;
    std::array<QString, kLists> m_strOpening;
    std::array<QLineEdit*, kLists> m_edits{};
    QPushButton* m_defaults;
};
