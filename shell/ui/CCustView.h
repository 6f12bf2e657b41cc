#pragma once
// The "View" page of the settings: the display colours, the trace-label
// font, the screen scale set on a ruler, the sampling-rate restore factor,
// smoothing and the display switches. Apply stores them only when they
// differ from the application's, and the views then redraw.

#include "core/settings/LogFont.h"
#include "shell/CAppSettings.h"
#include "shell/ui/CPropertyPage.h"

#include <QStringList>

#include <functional>

class CScreenRuler;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

class CCustView : public CPropertyPage
{
    Q_OBJECT
public:
    static constexpr int IDD = 263;
    static constexpr int IDC_COLORS = 198;
    static constexpr int IDC_CHOOSE_COLOR = 199;
    static constexpr int IDC_FONT_TEXT = 225;
    static constexpr int IDC_CHOOSE_FONT = 226;
    static constexpr int IDC_RULER_TEXT = 1022;
    static constexpr int IDC_CURVES = 1275;
    static constexpr int IDC_RESTORE = 1276;
    static constexpr int IDC_SMOOTH_DRIVE = 3008;
    static constexpr int IDC_SCROLLING = 1042;
    static constexpr int IDC_ASTRONOMIC = 3030;
    static constexpr int IDC_LAYOUT = 1043;

    struct Services {
        /// The values the page edits.
        CAppSettings* settings = nullptr;
        std::function<void(const LogFont& font, int points)> setMainFont;
        std::function<void(int scale)> setScreenScale;
        std::function<void(int hint)> updateAllViews;
        /// The colour and font dialogs; false when cancelled. Empty: Qt's.
        std::function<bool(COLORREF& colour, QWidget* parent)> chooseColor;
        std::function<bool(LogFont& font, QWidget* parent)> chooseFont;
    };

    explicit CCustView(Services services, QWidget* parent = nullptr);

    bool OnApply() override;
    bool IsChanged() const override;

    void OnChooseColor();
    void OnChooseFont();

    int GetScreenScale() const { return m_nScreenScale; }
    int GetRestoreCoef() const { return m_nRestoreCoef; }
    QListWidget* GetColorList() const { return m_colors; }
    CScreenRuler* GetRuler() const { return m_ruler; }
    QString GetRulerText() const;
    QString GetFontText() const;

    /// The point size of \a font on the screen.
    static int PointSize(const LogFont& font);

protected:
    void OnInitDialog() override;
    bool DoDataExchange(const CDataExchange& dx) override;

private:
    void ShowRulerText();
    void ShowFontText();

    Services m_services;
    CAppSettings::ColorTable m_Colors{};
    LogFont m_font;
    int m_nScreenScale = 100;
    int m_bSmoothed = 0;
    int m_nRestoreCoef = 1;
    int m_bVerticalSynk = 0;
    int m_bSmoothDrive = 0;
    int m_bScrolling = 0;
    int m_bDoLayout = 0;
    int m_bAstronomic = 0;

    QListWidget* m_colors;
    QPushButton* m_chooseColor;
    QLabel* m_fontText;
    QPushButton* m_chooseFont;
    CScreenRuler* m_ruler;
    QLabel* m_rulerText;
    QComboBox* m_restore;
    QComboBox* m_curves;
    QCheckBox* m_smoothDrive;
    QCheckBox* m_scrolling;
    QCheckBox* m_astronomic;
    QCheckBox* m_layout;
};
