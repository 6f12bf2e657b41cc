#pragma once
// The "Print" page of the settings: the switches common to all printouts
// and, for each kind of printout chosen in "Apply to", its margins,
// orientation, header and footer; the printer's name and its setup. The
// page edits a copy of the application's page setup, which Apply puts in
// its place.

#include "print/CPageSetup.h"
#include "shell/ui/CPropertyPage.h"

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

class CCustPrinter : public CPropertyPage
{
    Q_OBJECT
public:
    static constexpr int IDD = 261;
    static constexpr int IDC_APPLY_TO = 1063;
    static constexpr int IDC_LEFT = 1112;
    static constexpr int IDC_TOP = 1114;
    static constexpr int IDC_RIGHT = 1113;
    static constexpr int IDC_BOTTOM = 1115;
    static constexpr int IDC_PORTRAIT = 1279;
    static constexpr int IDC_LANDSCAPE = 1277;
    static constexpr int IDC_HEADER = 1116;
    static constexpr int IDC_HEADER_FIELDS = 1012;
    static constexpr int IDC_FOOTER = 1117;
    static constexpr int IDC_FOOTER_FIELDS = 1111;
    static constexpr int IDC_FILL_BACKGROUND = 1177;
    static constexpr int IDC_EXTEND = 3270;
    static constexpr int IDC_BLACK_WHITE = 3053;
    static constexpr int IDC_LINE_WIDTH = 3041;
    static constexpr int IDC_PRINTER_NAME = 1278;
    static constexpr int IDC_SETUP = 1025;
    /// The layouts offered: encephalograms, maps, spectra, rhythm values.
    static constexpr int kOfferedLayouts = 4;
    static constexpr int kMapsLayout = 1;

    struct Services {
        /// The application's page setup.
        CPageSetup* pageSetup = nullptr;
        std::function<QString()> printerName;
        /// The printer setup, starting from \a orientation (DMORIENT_*),
        /// which receives the orientation the printer then has.
        std::function<void(int& orientation, QWidget* parent)> printerSetup;
    };

    explicit CCustPrinter(Services services, QWidget* parent = nullptr);

    bool OnApply() override;
    bool IsChanged() const override;

    /// "Apply to" chose layout \a index.
    void OnApplyToChanged(int index);
    /// A field of the menu (its command) chosen for the header (\a edit
    /// IDC_HEADER) or the footer (IDC_FOOTER).
    void OnFieldCommand(int edit, UINT command);
    void OnSetup();

    int GetCurrentLayout() const { return m_nCurrent; }
    const CPageSetup& GetPageSetupCopy() const { return m_setup; }
    /// The code a field command appends; empty for another command.
    static QString FieldCode(UINT command);

protected:
    void OnInitDialog() override;
    bool DoDataExchange(const CDataExchange& dx) override;

private:
    void ShowFieldMenu(QPushButton* button, int edit);
    void ShowPrinterName();

    Services m_services;
    CPageSetup m_setup;
    int m_nCurrent = 0;

    QComboBox* m_applyTo;
    QLineEdit* m_margins[4]; // left, top, right, bottom
    QRadioButton* m_portrait;
    QRadioButton* m_landscape;
    QLineEdit* m_header;
    QPushButton* m_headerFields;
    QLineEdit* m_footer;
    QPushButton* m_footerFields;
    QCheckBox* m_fillBackground;
    QCheckBox* m_extend;
    QCheckBox* m_blackWhite;
    QSlider* m_lineWidth;
    QLabel* m_printerName;
    QPushButton* m_setupButton;
};
