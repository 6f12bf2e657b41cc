/*
 * Edits the display options on working copies: colours, trace font, screen scale, curve smoothing
 * and scrolling. OnInitDialog copies the application's values and fills the lists. The combos and
 * check boxes pass through DoDataExchange, while colours, font and scale are changed directly in
 * the members by their own handlers. OnApply reads the controls, compares with the application,
 * and on a difference stores the values before it calls the font, scale and view callbacks.
 */
#include "shell/ui/CCustView.h"

#include "core/drawing/CDC.h"
#include "core/drawing/SmoothLines.h"
#include "core/messages/UpdateHints.h"
#include "core/strings/ResFormat.h"
#include "core/strings/StringTable.h"
#include "core/ui/LogFontQt.h"
#include "shell/ScreenRuler.h"
#include "shell/ui/CScreenRuler.h"
#include "shell/ui/SettingsStrings.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace {

// The item data that holds an entry's colour. OnInitDialog and OnChooseColor write it, and the
// delegate paints from it.
constexpr int kColorRole = Qt::UserRole;
constexpr int kSwatchWidth = 30;
// Entry i must stay 1 << i: DoDataExchange computes the coefficient from the combo's index instead
// of looking it up here.
constexpr int kRestoreCoefs[] = {1, 2, 4, 8, 16};

// A colour entry: its name, and at the right a swatch in a white border.
class ColorItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The entry is painted first, so its background and selection lie under the swatch.
        QStyledItemDelegate::paint(painter, option, index);
        QRect swatch = option.rect;
        // QRect::right() is the last pixel inside, hence the + 1: with a right edge of 199 the
        // left becomes 170, which is 30 pixels. The margins of 3 then leave 173 to 196.
        swatch.setLeft(swatch.right() - kSwatchWidth + 1);
        swatch.adjust(3, 3, -3, -3);
        painter->save();
        painter->setPen(Qt::black);
        painter->setBrush(Qt::white);
        // A one-pixel outline reaches one pixel past the rectangle given, so the rectangle is made
        // smaller by one to stay within the swatch.
        painter->drawRect(swatch.adjusted(0, 0, -1, -1));
        painter->fillRect(swatch.adjusted(3, 3, -3, -3), ToQColor(COLORREF(index.data(kColorRole).toUInt())));
        painter->restore();
    }
};

// Cancelling the dialog yields an invalid colour; the result is then false and \a colour is
// untouched.
bool qtChooseColor(COLORREF& colour, QWidget* parent)
{
    const QColor chosen = QColorDialog::getColor(ToQColor(colour), parent);
    if (!chosen.isValid())
        return false;
    colour = FromQColor(chosen);
    return true;
}

bool qtChooseFont(LogFont& font, QWidget* parent)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, toQFont(font), parent);
    if (ok)
        font = fromQFont(chosen);
    return ok;
}

} // namespace

CCustView::CCustView(Services services, QWidget* parent)
    : CPropertyPage(IDD, LoadStr(IDS_PAGE_VIEW), parent), m_services(std::move(services))
{
    // Empty choosers are replaced once here, so the handlers can call them without a test; calling
    // an empty std::function would throw.
    if (!m_services.chooseColor)
        m_services.chooseColor = qtChooseColor;
    if (!m_services.chooseFont)
        m_services.chooseFont = qtChooseFont;

    m_colors = Named(new QListWidget(this), IDC_COLORS);
    m_colors->setItemDelegate(new ColorItemDelegate(m_colors));
    m_chooseColor = Named(new QPushButton(LoadStr(IDS_VIEW_CHOOSE_COLOR), this), IDC_CHOOSE_COLOR);
    m_fontText = Named(new QLabel(this), IDC_FONT_TEXT);
    m_chooseFont = Named(new QPushButton(LoadStr(IDS_VIEW_CHOOSE_FONT), this), IDC_CHOOSE_FONT);
    m_ruler = new CScreenRuler(this);
    m_rulerText = Named(new QLabel(this), IDC_RULER_TEXT);
    m_restore = Named(new QComboBox(this), IDC_RESTORE);
    m_curves = Named(new QComboBox(this), IDC_CURVES);
    m_curves->addItems({LoadStr(IDS_VIEW_NOT_SMOOTHED), LoadStr(IDS_VIEW_SMOOTHED)});
    m_smoothDrive = Named(new QCheckBox(LoadStr(IDS_VIEW_SMOOTH_SCROLLING), this), IDC_SMOOTH_DRIVE);
    m_scrolling = Named(new QCheckBox(LoadStr(IDS_VIEW_SCROLLING), this), IDC_SCROLLING);
    m_astronomic = Named(new QCheckBox(LoadStr(IDS_VIEW_ASTRONOMIC), this), IDC_ASTRONOMIC);
    m_layout = Named(new QCheckBox(LoadStr(IDS_VIEW_LAYOUT), this), IDC_LAYOUT);

    auto* colours = new QGroupBox(LoadStr(IDS_VIEW_COLORS), this);
    auto* colourBox = new QVBoxLayout(colours);
    colourBox->addWidget(m_colors, 1);
    colourBox->addWidget(m_chooseColor);

    auto* font = new QGroupBox(LoadStr(IDS_VIEW_FONT), this);
    auto* fontBox = new QHBoxLayout(font);
    fontBox->addWidget(m_fontText, 1);
    fontBox->addWidget(m_chooseFont);

    auto* grid = new QGroupBox(LoadStr(IDS_VIEW_GRID_PLACE), this);
    auto* gridBox = new QVBoxLayout(grid);
    gridBox->addWidget(m_ruler);
    gridBox->addWidget(m_rulerText);

    auto* options = new QGridLayout;
    options->addWidget(new QLabel(LoadStr(IDS_VIEW_RESTORE), this), 0, 0);
    options->addWidget(m_restore, 0, 1);
    options->addWidget(new QLabel(LoadStr(IDS_VIEW_CURVES), this), 1, 0);
    options->addWidget(m_curves, 1, 1);
    options->addWidget(m_smoothDrive, 2, 0, 1, 2);
    options->addWidget(m_scrolling, 3, 0, 1, 2);
    options->addWidget(m_astronomic, 4, 0, 1, 2);
    options->addWidget(m_layout, 5, 0, 1, 2);

    auto* right = new QVBoxLayout;
    right->addWidget(font);
    right->addWidget(grid);
    right->addLayout(options);
    right->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(colours, 2);
    layout->addLayout(right, 3);

    connect(m_chooseColor, &QPushButton::clicked, this, &CCustView::OnChooseColor);
    connect(m_colors, &QListWidget::itemDoubleClicked, this, &CCustView::OnChooseColor);
    connect(m_chooseFont, &QPushButton::clicked, this, &CCustView::OnChooseFont);
    // While the ruler moves, just the number and its text follow. The change is reported once,
    // when the drag ends.
    connect(m_ruler, &CScreenRuler::scaleChanged, this, [this](int scale) {
        m_nScreenScale = scale;
        ShowRulerText();
    });
    connect(m_ruler, &CScreenRuler::dragFinished, this, &CCustView::OnChange);
    // The signals activated and clicked come from the user and not from the setters in
    // DoDataExchange, so showing the values does not mark the page as changed.
    for (QComboBox* combo : {m_restore, m_curves})
        connect(combo, &QComboBox::activated, this, &CCustView::OnChange);
    // The astronomic switch is read at Apply.
    for (QCheckBox* check : {m_smoothDrive, m_scrolling, m_layout})
        connect(check, &QCheckBox::clicked, this, &CCustView::OnChange);
}

void CCustView::OnInitDialog()
{
    const CAppSettings& app = *m_services.settings;
    m_nScreenScale = app.m_nScreenScale;
    m_font = app.m_lfTraces;
    // The global flag may hold values other than 1 when smoothing is on, so it is reduced to 0 or
    // 1 for the combo.
    m_bSmoothed = g_nSmoothLines.load(std::memory_order_relaxed) != 0 ? 1 : 0;
    m_nRestoreCoef = app.m_nRestoreCoef;
    // No control here changes this value; it is carried along and written back as it was.
    m_bVerticalSynk = app.m_bVerticalSynk;
    m_bSmoothDrive = app.m_bSmoothDrive;
    m_bScrolling = app.m_bScrolling;
    m_bDoLayout = app.m_bDoLayout;
    m_bAstronomic = app.m_bAstronomic;
    for (int coef : kRestoreCoefs)
        m_restore->addItem(QString::number(coef));
    m_ruler->SetScale(m_nScreenScale);
    ShowRulerText();
    ShowFontText();
    QStringList names;
    CAppSettings::LoadColors(m_Colors, &names);
    // The row in the list is the index into m_Colors, which OnChooseColor relies on, so the list
    // must not be sorted. A missing name gives an empty label.
    for (int i = 0; i < CAppSettings::kColorCount; ++i) {
        auto* item = new QListWidgetItem(names.value(i), m_colors);
        item->setData(kColorRole, uint(m_Colors[size_t(i)]));
    }
    m_colors->setCurrentRow(0);
    UpdateData(false);
}

bool CCustView::DoDataExchange(const CDataExchange& dx)
{
    if (dx.m_bSaveAndValidate) {
        // Index 3 gives 1 << 3 = 8. Without a selection the index -1 is raised to 0, which gives
        // 1.
        m_nRestoreCoef = 1 << std::max(m_restore->currentIndex(), 0);
        m_bSmoothed = m_curves->currentIndex() == 1 ? 1 : 0;
        m_bSmoothDrive = m_smoothDrive->isChecked() ? 1 : 0;
        m_bScrolling = m_scrolling->isChecked() ? 1 : 0;
        m_bAstronomic = m_astronomic->isChecked() ? 1 : 0;
        m_bDoLayout = m_layout->isChecked() ? 1 : 0;
        return true;
    }
    // A coefficient that is not in the list, such as 3, falls back to the first entry, and reading
    // the controls then yields 1.
    int index = 0;
    for (int i = 1; i < int(std::size(kRestoreCoefs)); ++i)
        if (kRestoreCoefs[i] == m_nRestoreCoef)
            index = i;
    m_restore->setCurrentIndex(index);
    m_curves->setCurrentIndex(m_bSmoothed ? 1 : 0);
    m_smoothDrive->setChecked(m_bSmoothDrive != 0);
    m_scrolling->setChecked(m_bScrolling != 0);
    m_astronomic->setChecked(m_bAstronomic != 0);
    m_layout->setChecked(m_bDoLayout != 0);
    return true;
}

// Compares the members, so the controls have to be read first, as OnApply does. Smoothing is
// compared as on or off, because the global holds 2 where the page holds 1.
bool CCustView::IsChanged() const
{
    const CAppSettings& app = *m_services.settings;
    return m_Colors != app.m_Colors || m_nScreenScale != app.m_nScreenScale || !(m_font == app.m_lfTraces)
        || (m_bSmoothed != 0) != (g_nSmoothLines.load(std::memory_order_relaxed) != 0)
        || m_nRestoreCoef != app.m_nRestoreCoef || m_bVerticalSynk != app.m_bVerticalSynk
        || m_bSmoothDrive != app.m_bSmoothDrive || m_bScrolling != app.m_bScrolling
        || m_bDoLayout != app.m_bDoLayout || m_bAstronomic != app.m_bAstronomic;
}

bool CCustView::OnApply()
{
    if (!UpdateData(true))
        return false;
    // Without a difference nothing is written and no callback runs, which spares the views a
    // reload.
    if (IsChanged()) {
        CAppSettings& app = *m_services.settings;
        app.m_lfTraces = m_font;
        CAppSettings::SaveColors(m_Colors);
        app.m_Colors = m_Colors;
        // On is stored as 2, not as the page's 1; the tests in this class only ask whether it is
        // zero.
        g_nSmoothLines.store(m_bSmoothed ? 2 : 0, std::memory_order_relaxed);
        app.m_nRestoreCoef = m_nRestoreCoef;
        app.m_bVerticalSynk = m_bVerticalSynk;
        app.m_bSmoothDrive = m_bSmoothDrive;
        app.m_bScrolling = m_bScrolling;
        app.m_bDoLayout = m_bDoLayout;
        app.m_bAstronomic = m_bAstronomic;
        if (m_services.setMainFont)
            m_services.setMainFont(m_font, PointSize(m_font));
        // The scale leaves the page through this callback alone; the settings member is not
        // assigned here.
        if (m_services.setScreenScale)
            m_services.setScreenScale(m_nScreenScale);
        // Comes last, so views that reload find the new settings, font and scale in place.
        if (m_services.updateAllViews)
            m_services.updateAllViews(HINT_RELOAD);
    }
    return CPropertyPage::OnApply();
}

// Converts a height in pixels to points, rounded to the nearest: -13 at 96 pixels per inch is 13 *
// 72 / 96 = 9.75, shown as 10. The sign is dropped because a negative height is the usual way to
// give the character height.
int CCustView::PointSize(const LogFont& font)
{
    return int(std::abs(font.lfHeight) * 72.0 / ScreenLogPixelsY() + 0.5);
}

QString CCustView::GetRulerText() const
{
    return m_rulerText->text();
}

QString CCustView::GetFontText() const
{
    return m_fontText->text();
}

void CCustView::ShowRulerText()
{
    // The scale picks the text and is also the number put into it.
    m_rulerText->setText(FormatResString(RulerTextId(m_nScreenScale), m_nScreenScale));
}

// Builds a line such as "Name 10pt bold italic ". Only a weight of exactly 700 is called bold; 600
// or 800 adds no word.
void CCustView::ShowFontText()
{
    QString text = QStringLiteral("%1 %2pt ").arg(m_font.FaceName()).arg(PointSize(m_font));
    if (m_font.lfWeight == 700)
        text += QStringLiteral("bold ");
    if (m_font.lfItalic)
        text += QStringLiteral("italic ");
    m_fontText->setText(text);
}

void CCustView::OnChooseColor()
{
    const int row = m_colors->currentRow();
    if (row < 0 || row >= CAppSettings::kColorCount)
        return;
    // The chooser works on a copy, so a cancelled choice leaves the table alone. Picking the
    // colour already set counts as no change.
    COLORREF colour = m_Colors[size_t(row)];
    if (!m_services.chooseColor(colour, this) || colour == m_Colors[size_t(row)])
        return;
    m_Colors[size_t(row)] = colour;
    // The list item has its own copy of the colour, and without this the swatch would keep the old
    // one.
    m_colors->item(row)->setData(kColorRole, uint(colour));
    OnChange();
    update();
}

void CCustView::OnChooseFont()
{
    // A copy again, taken over only when the chooser succeeds. Unlike a colour, an accepted font
    // is reported as a change even if it is the same.
    LogFont font = m_font;
    if (!m_services.chooseFont(font, this))
        return;
    m_font = font;
    ShowFontText();
    OnChange();
}
