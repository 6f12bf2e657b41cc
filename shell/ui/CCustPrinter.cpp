/*
 * Shows and edits a private copy of the page setup, m_setup, for one kind of printout at a time.
 * m_nCurrent picks the slot of the margins, orientation, header and footer that DoDataExchange
 * reads and writes; the other switches are shared. OnApplyToChanged saves the old slot before it
 * moves m_nCurrent and loads the new one. OnApply copies m_setup back to the application's setup,
 * so leaving the page without it changes nothing there.
 */
#include "shell/ui/CCustPrinter.h"

#include "core/messages/UserPrompts.h"
#include "core/strings/MenuTable.h"
#include "core/strings/StringTable.h"
#include "print/PrinterSetup.h"
#include "shell/ui/SettingsStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSlider>
#include <QVBoxLayout>

#include <initializer_list>

namespace {

struct Field {
    UINT command;
    const char* code;
};

// Looked up by command in FieldCode. The case of a code counts: 32869 gives &S and 32975 gives &s.
constexpr Field kFields[] = {
    {32865, "&N"}, {33111, "&A"}, {32866, "&B"}, {32867, "&D"}, {32868, "&V"},
    {32869, "&S"}, {32870, "&F"}, {32871, "&T"}, {32872, "&P"}, {32975, "&s"},
};

constexpr int kMaxLineWidth = 6;

} // namespace

// pageSetup must not be null, since m_setup is copied from it at once. The copy reads m_services,
// which the class declares before m_setup; the parameter has been moved from by then.
CCustPrinter::CCustPrinter(Services services, QWidget* parent)
    : CPropertyPage(IDD, LoadStr(IDS_PAGE_PRINT), parent), m_services(std::move(services)),
      m_setup(*m_services.pageSetup)
{
    m_applyTo = Named(new QComboBox(this), IDC_APPLY_TO);
    // The entries stand in the order of the setup's slots, as the index chosen becomes m_nCurrent.
    for (int i = 0; i < kOfferedLayouts; ++i)
        m_applyTo->addItem(LoadStr(IDS_PRN_LAYOUT_FIRST + UINT(i)));
    const int marginIds[4] = {IDC_LEFT, IDC_TOP, IDC_RIGHT, IDC_BOTTOM};
    for (int i = 0; i < 4; ++i) {
        m_margins[i] = Named(new QLineEdit(this), marginIds[i]);
        m_margins[i]->setMaximumWidth(60);
    }
    m_portrait = Named(new QRadioButton(LoadStr(IDS_PRN_PORTRAIT), this), IDC_PORTRAIT);
    m_landscape = Named(new QRadioButton(LoadStr(IDS_PRN_LANDSCAPE), this), IDC_LANDSCAPE);
    m_header = Named(new QLineEdit(this), IDC_HEADER);
    m_headerFields = Named(new QPushButton(QStringLiteral("..."), this), IDC_HEADER_FIELDS);
    m_footer = Named(new QLineEdit(this), IDC_FOOTER);
    m_footerFields = Named(new QPushButton(QStringLiteral("..."), this), IDC_FOOTER_FIELDS);
    for (QPushButton* button : {m_headerFields, m_footerFields})
        button->setMaximumWidth(32);
    m_fillBackground = Named(new QCheckBox(LoadStr(IDS_PRN_FILL_BACKGROUND), this), IDC_FILL_BACKGROUND);
    m_extend = Named(new QCheckBox(LoadStr(IDS_PRN_EXTEND), this), IDC_EXTEND);
    // The label's doubled ampersand shows one.
    m_blackWhite = Named(new QCheckBox(LoadStr(IDS_PRN_BLACK_WHITE), this), IDC_BLACK_WHITE);
    m_lineWidth = Named(new QSlider(Qt::Horizontal, this), IDC_LINE_WIDTH);
    m_lineWidth->setTickPosition(QSlider::TicksBelow);
    m_lineWidth->setPageStep(1);
    m_printerName = Named(new QLabel(this), IDC_PRINTER_NAME);
    m_setupButton = Named(new QPushButton(LoadStr(IDS_PRN_SETUP), this), IDC_SETUP);

    auto* layoutBox = new QGroupBox(this);
    auto* grid = new QGridLayout(layoutBox);
    grid->addWidget(new QLabel(LoadStr(IDS_PRN_APPLY_TO), layoutBox), 0, 0);
    grid->addWidget(m_applyTo, 0, 1, 1, 3);
    auto* margins = new QGroupBox(LoadStr(IDS_PRN_MARGINS), layoutBox);
    auto* marginGrid = new QGridLayout(margins);
    const UINT marginLabels[4] = {IDS_PRN_LEFT, IDS_PRN_TOP, IDS_PRN_RIGHT, IDS_PRN_BOTTOM};
    for (int i = 0; i < 4; ++i) {
        // Two label and field pairs to a row: for i = 3 the label goes to row 1, column 2 and the
        // field to column 3 beside it.
        marginGrid->addWidget(new QLabel(LoadStr(marginLabels[i]), margins), i / 2, (i % 2) * 2);
        marginGrid->addWidget(m_margins[i], i / 2, (i % 2) * 2 + 1);
    }
    grid->addWidget(margins, 1, 0, 1, 2);
    auto* orientation = new QGroupBox(LoadStr(IDS_PRN_ORIENTATION), layoutBox);
    auto* orientationBox = new QVBoxLayout(orientation);
    orientationBox->addWidget(m_portrait);
    orientationBox->addWidget(m_landscape);
    grid->addWidget(orientation, 1, 2, 1, 2);
    grid->addWidget(new QLabel(LoadStr(IDS_PRN_HEADER), layoutBox), 2, 0);
    grid->addWidget(m_header, 2, 1, 1, 2);
    grid->addWidget(m_headerFields, 2, 3);
    grid->addWidget(new QLabel(LoadStr(IDS_PRN_FOOTER), layoutBox), 3, 0);
    grid->addWidget(m_footer, 3, 1, 1, 2);
    grid->addWidget(m_footerFields, 3, 3);
    grid->addWidget(m_fillBackground, 4, 0, 1, 4);

    auto* common = new QGroupBox(LoadStr(IDS_PRN_COMMON), this);
    auto* commonBox = new QVBoxLayout(common);
    commonBox->addWidget(m_extend);
    commonBox->addWidget(m_blackWhite);
    auto* lineRow = new QHBoxLayout;
    lineRow->addWidget(new QLabel(LoadStr(IDS_PRN_LINE_WIDTH), common));
    lineRow->addWidget(new QLabel(LoadStr(IDS_PRN_LINE_MIN), common));
    lineRow->addWidget(m_lineWidth, 1);
    lineRow->addWidget(new QLabel(LoadStr(IDS_PRN_LINE_MAX), common));
    commonBox->addLayout(lineRow);

    auto* printer = new QGroupBox(LoadStr(IDS_PRN_PRINTER), this);
    auto* printerRow = new QHBoxLayout(printer);
    printerRow->addWidget(m_printerName, 1);
    printerRow->addWidget(m_setupButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(layoutBox);
    layout->addWidget(common);
    layout->addWidget(printer);
    layout->addStretch(1);

    connect(m_applyTo, &QComboBox::activated, this, &CCustPrinter::OnApplyToChanged);
    for (QLineEdit* edit : {m_margins[0], m_margins[1], m_margins[2], m_margins[3], m_header, m_footer})
        connect(edit, &QLineEdit::editingFinished, this, &CCustPrinter::OnChange);
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             m_portrait, m_landscape, m_fillBackground, m_extend, m_blackWhite})
        connect(button, &QAbstractButton::clicked, this, &CCustPrinter::OnChange);
    // A drag reports once, on release, as the handler below skips the values passed on the way.
    connect(m_lineWidth, &QSlider::sliderReleased, this, &CCustPrinter::OnChange);
    connect(m_lineWidth, &QSlider::valueChanged, this, [this] {
        // Keys move it without a release.
        if (!m_lineWidth->isSliderDown())
            OnChange();
    });
    connect(m_headerFields, &QPushButton::clicked, this, [this] { ShowFieldMenu(m_headerFields, IDC_HEADER); });
    connect(m_footerFields, &QPushButton::clicked, this, [this] { ShowFieldMenu(m_footerFields, IDC_FOOTER); });
    connect(m_setupButton, &QPushButton::clicked, this, &CCustPrinter::OnSetup);
}

void CCustPrinter::OnInitDialog()
{
    m_applyTo->setCurrentIndex(m_nCurrent);
    ShowPrinterName();
    // Set before UpdateData(false), so the stored width is held within 0 to 6; the slider's own
    // default range runs further, and narrowing it later could move the value and report a change.
    m_lineWidth->setRange(0, kMaxLineWidth);
    UpdateData(false);
}

bool CCustPrinter::DoDataExchange(const CDataExchange& dx)
{
    // A reference into the slot of the layout on show, so m_nCurrent may change only between two
    // exchanges.
    CRect& margins = m_setup.m_rcMargins[size_t(m_nCurrent)];
    int* const values[4] = {&margins.left, &margins.top, &margins.right, &margins.bottom};
    if (dx.m_bSaveAndValidate) {
        // All four are read before any is stored: with left 10 and top blank, the message appears
        // for top and left keeps its old value too.
        int read[4];
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            read[i] = m_margins[i]->text().trimmed().toInt(&ok);
            if (!ok) {
                // The setup keeps every value it had.
                AfxMessageBox(IDS_PRN_BAD_MARGIN, MB_ICONWARNING);
                m_margins[i]->setFocus();
                m_margins[i]->selectAll();
                return false;
            }
        }
        for (int i = 0; i < 4; ++i)
            *values[i] = read[i];
        m_setup.m_bLandscape[size_t(m_nCurrent)] = m_landscape->isChecked() ? 1 : 0;
        m_setup.m_strHeader[size_t(m_nCurrent)] = m_header->text();
        m_setup.m_strFooter[size_t(m_nCurrent)] = m_footer->text();
        m_setup.m_bBkEnable = m_fillBackground->isChecked() ? 1 : 0;
        m_setup.m_bExtandToPage = m_extend->isChecked() ? 1 : 0;
        m_setup.m_bBlackAndWhite = m_blackWhite->isChecked() ? 1 : 0;
        m_setup.m_nLineWidth = m_lineWidth->value();
    } else {
        for (int i = 0; i < 4; ++i)
            m_margins[i]->setText(QString::number(*values[i]));
        const bool landscape = m_setup.m_bLandscape[size_t(m_nCurrent)] != 0;
        // Both calls are needed: a checked button of an exclusive group can't be unchecked by
        // itself, so going from landscape to portrait takes effect in the second one.
        m_landscape->setChecked(landscape);
        m_portrait->setChecked(!landscape);
        m_header->setText(m_setup.m_strHeader[size_t(m_nCurrent)]);
        m_footer->setText(m_setup.m_strFooter[size_t(m_nCurrent)]);
        m_fillBackground->setChecked(m_setup.m_bBkEnable != 0);
        m_extend->setChecked(m_setup.m_bExtandToPage != 0);
        m_blackWhite->setChecked(m_setup.m_bBlackAndWhite != 0);
        // setValue would send valueChanged, and with the slider not held down that runs OnChange
        // in the middle of loading.
        const QSignalBlocker quiet(m_lineWidth);
        m_lineWidth->setValue(m_setup.m_nLineWidth);
    }
    // The switch is common to all layouts though only maps show it; hidden, it still holds its
    // state and is saved as it was.
    m_fillBackground->setVisible(m_nCurrent == kMapsLayout);
    return true;
}

// ComparePageSetup gives true for equal setups. Edits count once UpdateData(true) has put them
// into m_setup.
bool CCustPrinter::IsChanged() const
{
    return !CPageSetup::ComparePageSetup(m_setup, *m_services.pageSetup);
}

bool CCustPrinter::OnApply()
{
    if (!UpdateData(true))
        return false;
    m_services.pageSetup->CopyPageSetup(m_setup);
    return CPropertyPage::OnApply();
}

void CCustPrinter::OnApplyToChanged(int index)
{
    if (index < 0 || index >= kOfferedLayouts || index == m_nCurrent)
        return;
    // Saves the fields into the old layout's slot; with a bad margin the list goes back to that
    // layout and its text stays for correction.
    if (!UpdateData(true)) {
        m_applyTo->setCurrentIndex(m_nCurrent);
        return;
    }
    SetModified(IsChanged());
    m_nCurrent = index;
    m_applyTo->setCurrentIndex(index);
    UpdateData(false);
}

QString CCustPrinter::FieldCode(UINT command)
{
    for (const Field& field : kFields)
        if (field.command == command)
            return QString::fromLatin1(field.code);
    return {};
}

void CCustPrinter::OnFieldCommand(int edit, UINT command)
{
    const QString code = FieldCode(command);
    QLineEdit* target = edit == IDC_HEADER ? m_header : m_footer;
    if (code.isEmpty())
        return;
    // Appended at the end, wherever the cursor is: Page with command 32872 becomes Page&P and a
    // space. setText doesn't send editingFinished, hence the OnChange below.
    target->setText(target->text() + code + u' ');
    target->setFocus();
    OnChange();
}

void CCustPrinter::ShowFieldMenu(QPushButton* button, int edit)
{
    const MenuItem* resource = LoadMenuResource(IDR_PAGE_FIELDS);
    if (!resource || resource->items.empty())
        return;
    QMenu menu(this);
    // Only the first popup of the resource is used, and entries that are neither separators nor
    // commands are left out.
    for (const MenuItem& item : resource->items.front().items) {
        if (item.kind == MenuItem::Kind::Separator)
            menu.addSeparator();
        else if (item.kind == MenuItem::Kind::Command)
            menu.addAction(item.text)->setData(item.id);
    }
    // exec waits for a choice and gives null when the menu is dismissed, which leaves the field as
    // it was.
    if (QAction* chosen = menu.exec(button->mapToGlobal(button->rect().topRight())))
        OnFieldCommand(edit, chosen->data().toUInt());
}

void CCustPrinter::OnSetup()
{
    // Typed values go into m_setup first; UpdateData(false) below refills the fields from it and
    // would wipe them.
    if (!UpdateData(true))
        return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    // The callback gets the current layout's orientation by reference and may change it; without a
    // callback it comes back as it was. Only this layout's slot takes the result.
    int orientation = m_setup.m_bLandscape[size_t(m_nCurrent)] ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    if (m_services.printerSetup)
        m_services.printerSetup(orientation, this);
    m_setup.m_bLandscape[size_t(m_nCurrent)] = orientation == DMORIENT_LANDSCAPE ? 1 : 0;
    UpdateData(false);
    OnChange();
    ShowPrinterName();
}

void CCustPrinter::ShowPrinterName()
{
    // No callback and an empty name both show the no-printer text.
    const QString name = m_services.printerName ? m_services.printerName() : QString();
    m_printerName->setText(name.isEmpty() ? LoadStr(IDS_PRN_NO_PRINTER) : name);
}
