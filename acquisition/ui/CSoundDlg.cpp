/*
 * Builds the sound page and binds its controls straight to the fields of a CSoundStim, with no
 * apply step. AddCombo and AddAmount pair a control with a pointer to its field, and OnInitDialog
 * walks these pairs to fill the controls. The handlers listen to signals of user actions, so
 * filling the page does not write back, except for the rise, which is first snapped to its list.
 * The controls of the three kinds exist side by side, and ShowControls hides those not in use.
 */
#include "acquisition/ui/CSoundDlg.h"

#include "acquisition/sound/CSoundStim.h"
#include "acquisition/sound/SoundStimStrings.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/StringTable.h"
#include "core/ui/ControlNames.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

// Resources of a static library are registered by name, from outside any namespace.
static void InitPageResources()
{
    Q_INIT_RESOURCE(pictures);
}

namespace {

constexpr UINT IDS_SOUND_PAGE_TITLE = 39800;
constexpr UINT IDS_TONE = 39801, IDS_CLICKS = 39802, IDS_FILE = 39803;
constexpr UINT IDS_LEFT = 39804, IDS_RIGHT = 39805;
constexpr UINT IDS_RAREFACTION = 39806, IDS_COMPRESSION = 39807;
constexpr UINT IDS_MONOPOLAR = 39808, IDS_BIPOLAR = 39809, IDS_BROWSE = 39810;
constexpr UINT IDS_ATTENUATION = 39811, IDS_SOUND_FREQUENCY = 39812, IDS_LENGTH = 39813;
constexpr UINT IDS_RISE = 39814, IDS_RATE = 39815, IDS_AMOUNT = 39816, IDS_FILE_HINT = 39817;
constexpr UINT IDS_SOUND_BUTTON = 39818, IDS_STIMULUS = 39819, IDS_EARS = 39820;
constexpr UINT IDS_DB = 39821, IDS_HZ = 39822, IDS_KHZ = 39823, IDS_S = 39824, IDS_MS = 39825;

// Labels of each kind's controls.
constexpr int kToneLabels[] = {253, 254, 255, 256, 257};
// These ids repeat the ones the constructor gives to addRow. A label missing from its array would
// stay visible for every kind.
constexpr int kClickLabels[] = {258, 259, 260};
constexpr int kFileLabels[] = {262, 263};

// Percentages in the order of the list's rows, since SetRise uses an index in here as the row.
// They ascend, so a tie in SnapRise goes to the smaller value.
const QList<int> kRiseValues{0, 1, 2, 5, 10, 20, 30, 40, 50};
// These pair by position with Doublings(125, 5), that is 125, 250, 500, 1000 and 2000. The tone
// length is therefore kept in thousandths of a second and the click length in thousandths of a
// millisecond.
const QStringList kLengths{QStringLiteral("1/8"), QStringLiteral("1/4"), QStringLiteral("1/2"),
                           QStringLiteral("1"), QStringLiteral("2")};

// Each value is the first one shifted left once more: Doublings(125, 7) runs from 125 to 8000,
// matching the frequency texts from 125 Hz to 8 kHz.
QList<int> Doublings(int first, int count)
{
    QList<int> values;
    for (int i = 0; i < count; ++i)
        values << (first << i);
    return values;
}

QStringList WithUnit(const QStringList& numbers, UINT unit)
{
    QStringList items;
    for (const QString& number : numbers)
        items << number + QLatin1Char(' ') + LoadStr(unit);
    return items;
}

// Rates are counted in tenths of a hertz: 5 reads "0.5 Hz" and 30 reads "3 Hz". From 10 upwards
// the division is an integer one, so only whole hertz are shown.
QStringList RateItems()
{
    QStringList items;
    for (const int rate : CSoundStim::kRates) {
        const QString number = rate < 10 ? QStringLiteral("0.%1").arg(rate) : QString::number(rate / 10);
        items << number + QLatin1Char(' ') + LoadStr(IDS_HZ);
    }
    return items;
}

// Same source and order as RateItems, so that text and value match by index.
QList<int> RateValues()
{
    return QList<int>(CSoundStim::kRates.begin(), CSoundStim::kRates.end());
}

} // namespace

CSoundDlg::CSoundDlg(CSoundStim& stim, std::function<void()> toggle, QWidget* parent)
    : QWidget(parent), m_stim(stim), m_toggle(std::move(toggle))
{
    InitPageResources();
    setObjectName(QString::number(IDD));
    setWindowTitle(LoadStr(IDS_SOUND_PAGE_TITLE));
    auto* grid = new QGridLayout(this);

    auto* kinds = new QGroupBox(LoadStr(IDS_STIMULUS), this);
    auto* kindsRow = new QHBoxLayout(kinds);
    m_type = new QButtonGroup(this);
    for (const auto& [id, text] : {std::pair{IDC_TONE, IDS_TONE}, {IDC_CLICKS, IDS_CLICKS}, {IDC_FILE, IDS_FILE}}) {
        auto* radio = Named(new QRadioButton(LoadStr(text), kinds), id);
        // The group id is the stimulus kind: 231, 232 and 233 become 0, 1 and 2. The click handler
        // stores it in Type, so the three control ids must stay consecutive and in this order.
        m_type->addButton(radio, id - IDC_TONE);
        kindsRow->addWidget(radio);
    }
    m_on = Named(new QPushButton(this), IDC_SOUND_ON);
    // A click flips a checkable button by itself, whether or not the sound starts; OnSoundButton
    // sets it right afterwards.
    m_on->setCheckable(true);
    m_on->setFixedSize(24, 22);
    // The picture of the sound command stands for the stimulator's icon.
    m_on->setIcon(QIcon(QStringLiteral(":/pictures/toolbar/32826.svg")));
    m_on->setToolTip(LoadStr(IDS_SOUND_BUTTON));
    kindsRow->addStretch();
    kindsRow->addWidget(m_on);
    grid->addWidget(kinds, 0, 0, 1, 4);

    auto* ears = new QGroupBox(LoadStr(IDS_EARS), this);
    auto* earsRow = new QHBoxLayout(ears);
    m_left = Named(new QCheckBox(LoadStr(IDS_LEFT), ears), IDC_LEFT);
    m_right = Named(new QCheckBox(LoadStr(IDS_RIGHT), ears), IDC_RIGHT);
    earsRow->addWidget(m_left);
    earsRow->addWidget(m_right);
    grid->addWidget(ears, 1, 0, 1, 2);
    grid->addWidget(new QLabel(LoadStr(IDS_ATTENUATION), this), 1, 2);
    QStringList decibels;
    QList<int> attenuations;
    // Sixteen steps of 5 dB, from 0 to 75.
    for (int i = 0; i < 16; ++i) {
        decibels << QString::number(i * 5);
        attenuations << i * 5;
    }
    grid->addWidget(AddCombo(IDC_INTENSITY, WithUnit(decibels, IDS_DB), attenuations, &m_stim.Intensity), 1, 3);

    int row = 2;
    // Label and control share one grid row. The label gets an id too, because ShowControls finds
    // widgets by id in order to hide them.
    const auto addRow = [&](int labelId, UINT text, QWidget* control) {
        grid->addWidget(Named(new QLabel(LoadStr(text), this), labelId), row, 0, 1, 2);
        grid->addWidget(control, row, 2, 1, 2);
        ++row;
    };
    const QStringList frequencies = WithUnit({QStringLiteral("125"), QStringLiteral("250"), QStringLiteral("500")},
                                             IDS_HZ) +
                                    WithUnit({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"),
                                              QStringLiteral("8")},
                                             IDS_KHZ);
    addRow(253, IDS_SOUND_FREQUENCY, AddCombo(IDC_FREQ, frequencies, Doublings(125, 7), &m_stim.Freq));
    addRow(254, IDS_LENGTH, AddCombo(IDC_TONE_LENGTH, WithUnit(kLengths, IDS_S), Doublings(125, 5),
                                     &m_stim.ToneDuration));
    QStringList rises;
    for (const int rise : kRiseValues)
        rises << QStringLiteral("%1 %").arg(rise);
    // The rise gets no field pointer and so stays out of m_combos: OnInitDialog looks for exact
    // matches there, while a rise between two list values has to be snapped by SetRise.
    m_rise = AddCombo(IDC_RISE, rises, kRiseValues, nullptr);
    connect(m_rise, &QComboBox::activated, this, [this](int index) { SetRise(kRiseValues.value(index)); });
    addRow(255, IDS_RISE, m_rise);
    addRow(256, IDS_RATE, AddCombo(IDC_TONE_RATE, RateItems(), RateValues(), &m_stim.ToneRate));
    addRow(257, IDS_AMOUNT, AddAmount(IDC_TONE_AMOUNT, &m_stim.ToneAmount));

    auto* polarity = new QWidget(this);
    auto* polarityRow = new QGridLayout(polarity);
    polarityRow->setContentsMargins(0, 0, 0, 0);
    m_polarity = new QButtonGroup(this);
    m_bipolar = new QButtonGroup(this);
    // The value becomes the button's id in its group and is what the click handler stores. The
    // four buttons share one parent, so without the two groups checking one would uncheck the
    // other three.
    const auto addRadio = [&](QButtonGroup* group, int id, UINT text, int value, int r, int c) {
        auto* radio = Named(new QRadioButton(LoadStr(text), polarity), id);
        group->addButton(radio, value);
        polarityRow->addWidget(radio, r, c);
    };
    addRadio(m_polarity, IDC_RAREFACTION, IDS_RAREFACTION, 0, 0, 0);
    addRadio(m_polarity, IDC_COMPRESSION, IDS_COMPRESSION, 1, 0, 1);
    addRadio(m_bipolar, IDC_MONOPOLAR, IDS_MONOPOLAR, 0, 1, 0);
    addRadio(m_bipolar, IDC_BIPOLAR, IDS_BIPOLAR, 1, 1, 1);
    grid->addWidget(polarity, row++, 0, 1, 4);
    addRow(258, IDS_LENGTH, AddCombo(IDC_CLICK_LENGTH, WithUnit(kLengths, IDS_MS), Doublings(125, 5),
                                     &m_stim.ClickDuration));
    addRow(259, IDS_RATE, AddCombo(IDC_CLICK_RATE, RateItems(), RateValues(), &m_stim.ClickRate));
    addRow(260, IDS_AMOUNT, AddAmount(IDC_CLICK_AMOUNT, &m_stim.ClickAmount));

    auto* fileRow = new QHBoxLayout;
    m_file = Named(new QLineEdit(this), IDC_FILE_NAME);
    m_file->setToolTip(LoadStr(IDS_FILE_HINT));
    auto* browse = Named(new QPushButton(LoadStr(IDS_BROWSE), this), IDC_BROWSE);
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    grid->addLayout(fileRow, row++, 0, 1, 4);
    addRow(262, IDS_RATE, AddCombo(IDC_FILE_RATE, RateItems(), RateValues(), &m_stim.FileRate));
    addRow(263, IDS_AMOUNT, AddAmount(IDC_FILE_AMOUNT, &m_stim.FileAmount));
    // The empty row after the last one takes the spare height and keeps the rows together at the
    // top.
    grid->setRowStretch(row, 1);

    connect(m_type, &QButtonGroup::idClicked, this, [this](int type) {
        m_stim.Type = type;
        ShowControls();
    });
    connect(m_polarity, &QButtonGroup::idClicked, this, [this](int value) { m_stim.Compression = value; });
    connect(m_bipolar, &QButtonGroup::idClicked, this, [this](int value) { m_stim.Bipolar = value; });
    connect(m_left, &QCheckBox::clicked, this, [this] { ToggleEar(CSoundStim::kLeft); });
    connect(m_right, &QCheckBox::clicked, this, [this] { ToggleEar(CSoundStim::kRight); });
    connect(m_file, &QLineEdit::textEdited, this, [this](const QString& text) { m_stim.File = text; });
    connect(browse, &QPushButton::clicked, this, &CSoundDlg::OnBrowse);
    connect(m_on, &QPushButton::clicked, this, &CSoundDlg::OnSoundButton);
    // This comes last because it uses the button groups, the edits and the pairs, and finds
    // controls by name, so all of them must exist by now.
    OnInitDialog();
}

// Items and values match by index, and each value is stored as its item's data; an item without a
// value would get 0. A null setting leaves both filling and storing to the caller.
QComboBox* CSoundDlg::AddCombo(int id, const QStringList& items, const QList<int>& values, int* setting)
{
    auto* combo = Named(new QComboBox(this), id);
    for (qsizetype i = 0; i < items.size(); ++i)
        combo->addItem(items[i], values.value(i));
    if (setting) {
        // The pointer leads into the stimulator, which must therefore outlive the page.
        m_combos.append({combo, setting});
        connect(combo, &QComboBox::activated, this,
                [combo, setting](int index) { *setting = combo->itemData(index).toInt(); });
    }
    return combo;
}

QLineEdit* CSoundDlg::AddAmount(int id, int* setting)
{
    auto* edit = Named(new QLineEdit(this), id);
    m_amounts.append({edit, setting});
    // The amount is stored when the edit is left, not at each key. Text that is no number counts
    // as 0, and so does a negative one; the edit then shows the value kept.
    connect(edit, &QLineEdit::editingFinished, this, [edit, setting] {
        *setting = std::max(0, edit->text().trimmed().toInt());
        edit->setText(QString::number(*setting));
    });
    return edit;
}

// For example, 7 gives 5, 15 lies midway between 10 and 20 and gives 10, and 100 gives 50, the
// largest in the list.
int CSoundDlg::SnapRise(int rise)
{
    const int held = std::clamp(rise, 0, 100);
    int best = kRiseValues.front();
    for (const int value : kRiseValues) {
        if (std::abs(value - held) < std::abs(best - held))
            best = value;
    }
    return best;
}

// The snapped value is written back, so merely filling the page can change the stimulator's rise,
// say from 7 to 5. After snapping, indexOf always finds a row.
void CSoundDlg::SetRise(int rise)
{
    m_stim.Rise = SnapRise(rise);
    m_rise->setCurrentIndex(int(kRiseValues.indexOf(m_stim.Rise)));
}

void CSoundDlg::OnInitDialog()
{
    // A setting that is not in its list gives index -1: the combo shows no choice and the setting
    // keeps its value until the user picks one.
    for (const auto& [combo, setting] : m_combos)
        combo->setCurrentIndex(combo->findData(*setting));
    SetRise(m_stim.Rise);
    for (const auto& [edit, setting] : m_amounts)
        edit->setText(QString::number(*setting));
    // A type without a button leaves the radio buttons as they are.
    if (QAbstractButton* type = m_type->button(m_stim.Type))
        type->setChecked(true);
    if (QAbstractButton* polarity = m_polarity->button(m_stim.Compression ? 1 : 0))
        polarity->setChecked(true);
    if (QAbstractButton* bipolar = m_bipolar->button(m_stim.Bipolar ? 1 : 0))
        bipolar->setChecked(true);
    m_file->setText(m_stim.File);
    SetEars();
    OnSetActive();
    ShowControls();
}

// Goes by the stored type rather than the radio buttons, so Type must be set before the call. A
// type that is none of the three hides all three sets.
void CSoundDlg::ShowControls()
{
    const auto show = [this](std::initializer_list<int> ids, bool visible) {
        for (const int id : ids) {
            if (QWidget* widget = Control<QWidget>(id))
                widget->setVisible(visible);
        }
    };
    const int type = m_stim.Type;
    show({kToneLabels[0], kToneLabels[1], kToneLabels[2], kToneLabels[3], kToneLabels[4], IDC_FREQ,
          IDC_TONE_LENGTH, IDC_RISE, IDC_TONE_RATE, IDC_TONE_AMOUNT},
         type == CSoundStim::kTone);
    show({kClickLabels[0], kClickLabels[1], kClickLabels[2], IDC_RAREFACTION, IDC_COMPRESSION, IDC_MONOPOLAR,
          IDC_BIPOLAR, IDC_CLICK_LENGTH, IDC_CLICK_RATE, IDC_CLICK_AMOUNT},
         type == CSoundStim::kClicks);
    show({kFileLabels[0], kFileLabels[1], IDC_FILE_NAME, IDC_BROWSE, IDC_FILE_RATE, IDC_FILE_AMOUNT},
         type == CSoundStim::kFile);
}

void CSoundDlg::OnSetActive()
{
    m_on->setChecked(m_stim.IsPlaying());
}

// The sound may have been started or stopped while the page was hidden, so the button is refreshed
// each time the page appears.
void CSoundDlg::showEvent(QShowEvent* event)
{
    OnSetActive();
    QWidget::showEvent(event);
}

void CSoundDlg::SetEars()
{
    m_left->setChecked(m_stim.Application & CSoundStim::kLeft);
    m_right->setChecked(m_stim.Application & CSoundStim::kRight);
}

// Both ears can never be off: taking one away leaves the other alone.
void CSoundDlg::ToggleEar(int ear)
{
    const int both = CSoundStim::kLeft | CSoundStim::kRight;
    // With both ears on, clicking the left leaves the right. With only the left on, clicking it
    // switches to the right instead of to silence. An ear that is off is added to the other.
    if (m_stim.Application & ear)
        m_stim.Application = both & ~ear;
    else
        m_stim.Application |= ear;
    // The click changed one box only, but the other ear may have changed as well, so both boxes
    // are set from the stimulator.
    SetEars();
}

void CSoundDlg::OnSoundButton()
{
    // The focus leaves and comes back, so that every edit has handed its
    // value over before the stimulus starts.
    if (m_on->hasFocus()) {
        focusNextChild();
        m_on->setFocus();
    }
    // Calling an empty std::function would throw, so a page without a toggle just skips it.
    if (m_toggle)
        m_toggle();
    // Replaces the check state flipped by the click with whether the stimulus really plays, for
    // instance when it did not start.
    OnSetActive();
}

void CSoundDlg::OnBrowse()
{
    FileDialogRequest request;
    request.fileName = m_stim.File;
    request.filter = FileDialogFilter(LoadStr(IDS_SOUND_FILE_FILTER));
    const QString path = UserPrompts().OpenFileName(this, request);
    if (path.isEmpty())
        return;
    // Setting the edit's text does not send textEdited, so the path has to be stored here as well.
    // An empty path has returned above and leaves the old file in place.
    m_stim.File = path;
    m_file->setText(path);
}
