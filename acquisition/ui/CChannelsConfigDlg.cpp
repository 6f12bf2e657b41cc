/*
 * Edits an amplifier's memory record as a form of texts. ShowRecord copies the driver's record
 * into the controls; ReadRecord takes the texts back and gives them to the driver only when no
 * field is refused. Writing, saving and the common gain box start with ReadRecord, so they work on
 * what is typed, while loading and choosing a count change the driver's record and show it again.
 * Destroy clears the driver pointer, and the handlers allow for that because the dialog lives on
 * until its deferred deletion.
 */
#include "acquisition/ui/CChannelsConfigDlg.h"

#include "acquisition/ChannelDialogStrings.h"
#include "acquisition/amplifier/AmpStrings.h"
#include "acquisition/drivers/CDrvHidA2.h"
#include "acquisition/ui/AmplifierDialogs.h"
#include "core/messages/AppMessages.h"
#include "core/messages/UpdateHints.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/StringTable.h"
#include "model/AppServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace ChannelsConfig;

namespace {

// The control a refused field stands for.
int ControlOf(int field)
{
    switch (field) {
    case kSerial: return CChannelsConfigDlg::IDC_SERIAL;
    case kAdcToUv: return CChannelsConfigDlg::IDC_ADC_UV;
    case kAdcToKohm: return CChannelsConfigDlg::IDC_ADC_KOHM;
    case kOtherScale: return CChannelsConfigDlg::IDC_ADC_UV_ECG;
    case kReferenceScale: return CChannelsConfigDlg::IDC_ADC_KOHM_ECG;
    case kFlags: return CChannelsConfigDlg::IDC_FLAGS;
    case kRefImp: return CChannelsConfigDlg::IDC_REF_IMP;
    case kRefXy1: return CChannelsConfigDlg::IDC_REF_XY1;
    case kRefXy2: return CChannelsConfigDlg::IDC_REF_XY2;
    default: break;
    }
    // The bases are tested from the highest down, which relies on kAdcRow0 < kImpRow0 < kXyRow0.
    // Field kImpRow0 + 3 fails the first test and gives control 3136 + 3 = 3139.
    if (field >= kXyRow0)
        return CChannelsConfigDlg::IDC_XY_FIRST + field - kXyRow0;
    if (field >= kImpRow0)
        return CChannelsConfigDlg::IDC_IMP_FIRST + field - kImpRow0;
    return CChannelsConfigDlg::IDC_ADC_FIRST + field - kAdcRow0;
}

} // namespace

CChannelsConfigDlg* CChannelsConfigDlg::Open(CDrvHidA2& driver, QWidget* parent)
{
    // The dialog is not modal: the caller gets the pointer at once, and the dialog later deletes
    // itself through Destroy or OnCancel.
    auto* dialog = new CChannelsConfigDlg(driver, parent);
    dialog->show();
    return dialog;
}

CChannelsConfigDlg::CChannelsConfigDlg(CDrvHidA2& driver, QWidget* parent)
    : CMessageReceiver<QDialog>(parent, Qt::Dialog), m_pDriver(&driver)
{
    // Object names hold the control ids as decimal text. Edit and the paste filter find fields by
    // them, so an id must stay unique among the edits.
    setObjectName(QString::number(IDD));
    setWindowTitle(LoadStr(IDS_CHCFG_TITLE));
    setModal(false);

    m_series = new QCheckBox(LoadStr(IDS_CHCFG_SERIES), this);
    m_series->setObjectName(QString::number(IDC_SERIES));
    m_count = new QComboBox(this);
    m_count->setObjectName(QString::number(IDC_COUNT));
    auto* fields = new QFormLayout;
    fields->addRow(m_series);
    fields->addRow(LoadStr(IDS_CHCFG_NCHANNEL), m_count);
    const struct {
        UINT label;
        int id;
    } numbers[] = {{IDS_CHCFG_SERIAL, IDC_SERIAL},         {IDS_CHCFG_ADC_UV, IDC_ADC_UV},
                   {IDS_CHCFG_ADC_KOHM, IDC_ADC_KOHM},     {IDS_CHCFG_ADC_UV_ECG, IDC_ADC_UV_ECG},
                   {IDS_CHCFG_ADC_KOHM_ECG, IDC_ADC_KOHM_ECG}, {IDS_CHCFG_ALLOWED, IDC_FLAGS}};
    for (const auto& number : numbers)
        fields->addRow(LoadStr(number.label), NewEdit(number.id));

    // The slot rows and the reference row.
    auto* rows = new QGridLayout;
    rows->addWidget(new QLabel(LoadStr(IDS_CHCFG_COL_ADC), this), 0, 1, Qt::AlignHCenter);
    rows->addWidget(new QLabel(LoadStr(IDS_CHCFG_COL_IMP), this), 0, 2, Qt::AlignHCenter);
    rows->addWidget(new QLabel(LoadStr(IDS_CHCFG_COL_XY), this), 0, 3, 1, 2, Qt::AlignHCenter);
    // The ids leave room for 20 rows: a 21st would give the second column 3136 + 20 = 3156, where
    // the third begins.
    for (int i = 0; i < kRows; ++i) {
        const QString label = i == kRows - 1 ? LoadStr(IDS_CHCFG_ECG) : QString::number(i);
        rows->addWidget(new QLabel(label, this), i + 1, 0);
        rows->addWidget(NewEdit(IDC_ADC_FIRST + i), i + 1, 1);
        rows->addWidget(NewEdit(IDC_IMP_FIRST + i), i + 1, 2);
        rows->addWidget(NewEdit(IDC_XY_FIRST + i), i + 1, 3);
    }
    rows->addWidget(new QLabel(LoadStr(IDS_CHCFG_REF), this), kRows + 1, 0);
    rows->addWidget(NewEdit(IDC_REF_IMP), kRows + 1, 2);
    rows->addWidget(NewEdit(IDC_REF_XY1), kRows + 1, 3);
    rows->addWidget(NewEdit(IDC_REF_XY2), kRows + 1, 4);
    rows->setVerticalSpacing(1);
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        if (edit->objectName().toInt() >= IDC_ADC_FIRST && edit->objectName().toInt() <= IDC_REF_XY2)
            edit->setMaximumWidth(56);

    m_discharge = new QCheckBox(LoadStr(IDS_CHCFG_DISCHARGE), this);
    m_discharge->setObjectName(QString::number(IDC_DISCHARGE));
    auto* commonGain = new QCheckBox(LoadStr(IDS_CHCFG_COMMON_GAIN), this);
    commonGain->setObjectName(QString::number(IDC_COMMON_GAIN));
    m_outOfDate = new QLabel(LoadStr(IDS_CHCFG_OUT_OF_DATE), this);
    m_outOfDate->setObjectName(QString::number(IDC_OUT_OF_DATE));
    m_outOfDate->hide();

    auto* side = new QVBoxLayout;
    // Buttons that do nothing keep their place and ids, greyed.
    for (const auto& [id, text] : {std::pair{int(IDC_POWER_ON), IDS_CHCFG_POWER_ON},
                                   std::pair{int(IDC_POWER_OFF), IDS_CHCFG_POWER_OFF}}) {
        QPushButton* idle = NewButton(id, text);
        idle->setEnabled(false);
        side->addWidget(idle);
    }
    m_write = NewButton(IDC_WRITE, IDS_HID4_WRITE_EEPROM);
    m_read = NewButton(IDC_READ, IDS_HID4_READ_EEPROM);
    side->addWidget(m_write);
    side->addWidget(m_read);
    side->addWidget(m_outOfDate);
    QPushButton* load = NewButton(IDC_LOAD, IDS_HID4_LOAD);
    QPushButton* save = NewButton(IDC_SAVE, IDS_HID4_SAVE);
    side->addWidget(load);
    side->addWidget(save);
    side->addWidget(m_discharge);
    side->addWidget(commonGain);
    QPushButton* search = NewButton(IDC_SEARCH, IDS_CHCFG_SEARCH);
    search->setEnabled(false);
    side->addWidget(search);
    side->addStretch(1);
    QPushButton* cancel = NewButton(IDC_CANCEL, IDS_HID4_CANCEL);
    side->addWidget(cancel);

    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addLayout(rows);
    left->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(side);

    // Clicked and activated come from the user's actions only, so filling the controls from the
    // record does not run these handlers.
    connect(m_series, &QCheckBox::clicked, this, &CChannelsConfigDlg::OnSeries);
    connect(m_count, &QComboBox::activated, this, &CChannelsConfigDlg::OnCountChosen);
    connect(m_write, &QPushButton::clicked, this, &CChannelsConfigDlg::OnWriteEeprom);
    connect(m_read, &QPushButton::clicked, this, &CChannelsConfigDlg::OnReadEeprom);
    connect(load, &QPushButton::clicked, this, &CChannelsConfigDlg::OnLoad);
    connect(save, &QPushButton::clicked, this, &CChannelsConfigDlg::OnSave);
    connect(commonGain, &QCheckBox::clicked, this, &CChannelsConfigDlg::OnCommonGain);
    connect(cancel, &QPushButton::clicked, this, &CChannelsConfigDlg::OnCancel);
    connect(m_discharge, &QCheckBox::clicked, this, &SetDischargeSwitch);

    // The record read from the amplifier is shown when the posted message arrives, not inside the
    // driver's call to PostEepromRead.
    m_messages.On(WM_EEPROM_READ, [this](const AppMessageEvent&) {
        ShowRecord();
        return 0;
    });
    // Only the top edit of these two columns takes a whole column from the clipboard; the other
    // edits keep their normal paste.
    for (int id : {int(IDC_ADC_FIRST), int(IDC_IMP_FIRST)})
        Edit(id)->installEventFilter(this);

    // Both run once here, so that the fields and the buttons' state are right before the first
    // tick 100 ms later.
    ShowRecord();
    OnTimer();
    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, &CChannelsConfigDlg::OnTimer);
    m_timer.start();
}

CChannelsConfigDlg::~CChannelsConfigDlg()
{
    // The driver is told only if it still counts on this dialog; after Destroy it has already let
    // go.
    if (m_pDriver)
        m_pDriver->OnConfigDialogGone(this);
}

QLineEdit* CChannelsConfigDlg::NewEdit(int id)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::number(id));
    return edit;
}

QPushButton* CChannelsConfigDlg::NewButton(int id, UINT textId)
{
    auto* button = new QPushButton(LoadStr(textId), this);
    button->setObjectName(QString::number(id));
    // QDialog makes its push buttons auto default otherwise, and Enter in a field could then start
    // a write or a load.
    button->setAutoDefault(false);
    return button;
}

QLineEdit* CChannelsConfigDlg::Edit(int id) const
{
    return findChild<QLineEdit*>(QString::number(id));
}

void CChannelsConfigDlg::Destroy()
{
    // Cleared first, so that neither a late handler nor the destructor calls the driver again. The
    // deletion is deferred because this can run inside one of the dialog's own slots, as when
    // OnCancel asks the driver to close it.
    m_pDriver = nullptr;
    m_timer.stop();
    hide();
    deleteLater();
}

void CChannelsConfigDlg::PostEepromRead()
{
    postAppMessage(this, WM_EEPROM_READ);
}

void CChannelsConfigDlg::FillCounts(bool seriesA2, int count)
{
    const QSignalBlocker blocker(m_count);
    m_count->clear();
    for (int n : CountEntries(seriesA2))
        m_count->addItem(QString::number(n), n);
    // The search compares the number stored as item data. A count that the series does not offer
    // gives index -1, which leaves the box without a choice, and CurrentForm then reports 0.
    m_count->setCurrentIndex(m_count->findData(count));
}

void CChannelsConfigDlg::ShowRecord()
{
    if (!m_pDriver)
        return;
    const Form form = ChannelsConfig::Show(m_pDriver->GetRecord());
    m_series->setChecked(form.seriesA2);
    FillCounts(form.seriesA2, form.count);
    const std::pair<int, const QString*> texts[] = {
        {IDC_SERIAL, &form.serial},         {IDC_ADC_UV, &form.adcToUv},
        {IDC_ADC_KOHM, &form.adcToKohm},    {IDC_ADC_UV_ECG, &form.otherScale},
        {IDC_ADC_KOHM_ECG, &form.referenceScale}, {IDC_FLAGS, &form.flags},
        {IDC_REF_IMP, &form.refImp},        {IDC_REF_XY1, &form.refXy1},
        {IDC_REF_XY2, &form.refXy2}};
    for (const auto& [id, text] : texts)
        Edit(id)->setText(*text);
    for (int i = 0; i < kRows; ++i) {
        const size_t r = size_t(i);
        const std::pair<int, const QString*> row[] = {
            {IDC_ADC_FIRST + i, &form.adc[r]}, {IDC_IMP_FIRST + i, &form.imp[r]}, {IDC_XY_FIRST + i, &form.xy[r]}};
        // A disabled row still shows its texts. CurrentForm hands the enabled state back with
        // them, so Read can tell such rows apart.
        for (const auto& [id, text] : row) {
            Edit(id)->setText(*text);
            Edit(id)->setEnabled(form.enabled[r]);
        }
    }
    // The discharge switch belongs to the application and not to the record, so it is fetched
    // separately.
    m_discharge->setChecked(GetDischargeSwitch());
}

Form CChannelsConfigDlg::CurrentForm() const
{
    Form form;
    form.seriesA2 = m_series->isChecked();
    form.count = m_count->currentIndex() >= 0 ? m_count->currentData().toInt() : 0;
    form.serial = Edit(IDC_SERIAL)->text();
    form.adcToUv = Edit(IDC_ADC_UV)->text();
    form.adcToKohm = Edit(IDC_ADC_KOHM)->text();
    form.otherScale = Edit(IDC_ADC_UV_ECG)->text();
    form.referenceScale = Edit(IDC_ADC_KOHM_ECG)->text();
    form.flags = Edit(IDC_FLAGS)->text();
    for (int i = 0; i < kRows; ++i) {
        const size_t r = size_t(i);
        form.adc[r] = Edit(IDC_ADC_FIRST + i)->text();
        form.imp[r] = Edit(IDC_IMP_FIRST + i)->text();
        form.xy[r] = Edit(IDC_XY_FIRST + i)->text();
        // The first column's edit stands for its row, since ShowRecord enables or disables the
        // three edits together.
        form.enabled[r] = Edit(IDC_ADC_FIRST + i)->isEnabled();
    }
    form.refImp = Edit(IDC_REF_IMP)->text();
    form.refXy1 = Edit(IDC_REF_XY1)->text();
    form.refXy2 = Edit(IDC_REF_XY2)->text();
    return form;
}

bool CChannelsConfigDlg::ReadRecord()
{
    if (!m_pDriver)
        return false;
    // Works on a copy, so that a refused text leaves the driver's record as it was.
    CEepromRecord record = m_pDriver->GetRecord();
    const Refusal refusal = ChannelsConfig::Read(CurrentForm(), record);
    // A negative field means that nothing was refused; otherwise it names the field whose control
    // gets the focus, with its text selected for retyping.
    if (refusal.field >= 0) {
        AfxMessageBox(refusal.message, MB_OK | MB_ICONEXCLAMATION);
        if (QLineEdit* edit = Edit(ControlOf(refusal.field))) {
            edit->setFocus();
            edit->selectAll();
        }
        return false;
    }
    m_pDriver->SetRecord(record);
    return true;
}

void CChannelsConfigDlg::OnSeries()
{
    // Only the offer changes; a count chosen applies the series.
    FillCounts(m_series->isChecked(), m_pDriver ? m_pDriver->GetRecord().GetChannelCount() : 0);
}

void CChannelsConfigDlg::OnCountChosen(int index)
{
    if (!m_pDriver || index < 0)
        return;
    // The default record of the series replaces every field.
    m_pDriver->InitEeprom(Series(m_series->isChecked()), m_count->itemData(index).toInt());
    ShowRecord();
}

void CChannelsConfigDlg::OnWriteEeprom()
{
    if (!ReadRecord())
        return;
    // ReadRecord has just stored the typed values in the driver, and its success also proves that
    // the pointer is set. Showing the record afterwards replaces the typed texts with what the
    // driver now holds.
    m_pDriver->WriteConfig();
    ShowRecord();
}

void CChannelsConfigDlg::OnReadEeprom()
{
    // This only asks for the read. The fields keep their texts until WM_EEPROM_READ arrives.
    if (m_pDriver)
        m_pDriver->RequestEepromRead();
}

void CChannelsConfigDlg::OnLoad()
{
    const QString path = AskRomFileToOpen(this);
    // The driver is tested after the prompt, because Destroy can clear the pointer while the
    // prompt is open. ShowRecord makes its own test.
    if (!path.isEmpty() && m_pDriver)
        m_pDriver->LoadConfigFile(path);
    ShowRecord();
}

void CChannelsConfigDlg::OnSave()
{
    // A refused text stops the save before a file name is asked for. The proposed name uses the
    // serial number just read from the form.
    if (ReadRecord())
        SaveRomFile(this, *m_pDriver, m_pDriver->GetRecord().GetSerial());
}

void CChannelsConfigDlg::OnCommonGain()
{
    // The typed record must be in the driver before the views drop their file caches; with a
    // refused text the views are left alone.
    if (!ReadRecord())
        return;
    if (AppServices* app = GetAppServices())
        app->UpdateAllDocViews(nullptr, HINT_DROP_FILE_CACHES);
}

void CChannelsConfigDlg::OnTimer()
{
    // Only the low four bits of the status are compared, so 0x13 counts as 3. Reading and writing
    // stay greyed until the state is past DRV_LOADING_CONFIG, and also once the driver is gone.
    const bool ready = m_pDriver && (m_pDriver->GetStatus() & 0x0F) > DRV_LOADING_CONFIG;
    m_write->setEnabled(ready);
    m_read->setEnabled(ready);
    m_outOfDate->hide();
}

void CChannelsConfigDlg::PasteColumn(int firstId)
{
    const QStringList lines = PasteLines(QGuiApplication::clipboard()->text());
    // Line k goes into the edit firstId + k: from 3136, the third line lands in 3138. The texts
    // are only set here; ReadRecord checks them later.
    for (int k = 0; k < int(lines.size()); ++k)
        Edit(firstId + k)->setText(lines[k]);
}

void CChannelsConfigDlg::OnCancel()
{
    if (m_pDriver) {
        // The driver lets its dialog go, which destroys this one.
        m_pDriver->ShowConfigDialog();
        return;
    }
    // With no driver left to close the dialog, it has to end itself.
    hide();
    deleteLater();
}

void CChannelsConfigDlg::closeEvent(QCloseEvent* event)
{
    // Qt's own close is refused, so that the window's close button, Escape and the Cancel button
    // all leave through OnCancel and the driver learns of it.
    event->ignore();
    OnCancel();
}

bool CChannelsConfigDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift+Insert counts as paste even where the platform's key bindings leave it out.
        const bool paste = key->matches(QKeySequence::Paste)
                           || (key->key() == Qt::Key_Insert && key->modifiers() == Qt::ShiftModifier);
        if (paste) {
            PasteColumn(watched->objectName().toInt());
            // The key is swallowed, or the edit would also paste the clipboard's text into the
            // first row.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
