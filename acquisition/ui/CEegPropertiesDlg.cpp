/*
 * Edits a working channel schema and chooses, saves or deletes stored ones. The state lives in the
 * model: a handler changes the model and then calls UpdateControls, which fills the controls from
 * it again. The constructor only builds and connects the controls; OnInitDialog must load the
 * model before they are filled. Accepting calls the model's Commit before the dialog ends.
 */
#include "acquisition/ui/CEegPropertiesDlg.h"

#include "acquisition/ChannelDialogStrings.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/StringTable.h"
#include "model/ui/CElectrodeNamesDlg.h"
#include "model/ui/CMontageNameDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

CEegPropertiesDlg::CEegPropertiesDlg(const EegPropertiesRequest& request, QWidget* parent)
    : CModelDialog(IDD, IDS_EEG_PROPERTIES, parent),
      m_model(request),
      m_bandwidth(Named(new QComboBox(this), IDC_BANDWIDTH)),
      m_electrodes(Named(new QGroupBox(LoadStr(IDS_EEG_ELECTRODES), this), IDC_ELECTRODES)),
      m_saved(Named(new QComboBox(this), IDC_SAVED)),
      m_delete(Named(new QPushButton(LoadStr(IDS_EEG_DELETE), this), IDC_DELETE))
{
    auto* names = Named(new QPushButton(LoadStr(IDS_EEG_ELECTRODE_NAMES), this), IDC_ELECTRODE_NAMES);
    auto* save = Named(new QPushButton(LoadStr(IDS_EEG_SAVE), this), IDC_SAVE);
    // As auto default buttons these could answer Enter, which might then delete a schema or open a
    // prompt.
    for (QPushButton* button : {names, save, m_delete})
        button->setAutoDefault(false);

    // The channels on the grid, its first column and row at the top left.
    const int count = request.ChannelCount();
    int left = 0, top = 0;
    if (!request.cells.empty()) {
        // The lowest x and the lowest y are sought separately and may come from different cells.
        // With 2 and 3 as the lowest, a cell at (4, 3) lands in column 2, row 0.
        left = std::min_element(request.cells.begin(), request.cells.end(),
                                [](CPoint a, CPoint b) { return a.x < b.x; })->x;
        top = std::min_element(request.cells.begin(), request.cells.end(),
                               [](CPoint a, CPoint b) { return a.y < b.y; })->y;
    }
    auto* grid = new QGridLayout(m_electrodes);
    int spare = 0; // channels without a cell go below the grid
    int bottom = 0;
    // Finds the first free row under the grid: with top 3 and a lowest cell at y 7 it is 7 - 3 + 1
    // = 5. Without cells it stays 0.
    for (const CPoint& cell : request.cells)
        bottom = std::max(bottom, cell.y - top + 1);
    for (int i = 0; i < count; ++i) {
        QWidget* control = nullptr;
        // A channel that cannot be switched gets a plain label. UpdateControls later tells the two
        // kinds apart by their widget type.
        if (m_model.IsCheckable(i)) {
            auto* box = new QCheckBox(m_electrodes);
            connect(box, &QCheckBox::clicked, this, [this, i] { OnChannelClicked(i); });
            control = box;
        } else {
            auto* label = new QLabel(m_electrodes);
            label->setAlignment(Qt::AlignCenter);
            label->setFrameShape(QFrame::StyledPanel);
            control = label;
        }
        Named(control, IDC_FIRST_CHANNEL + i);
        if (size_t(i) < request.cells.size())
            grid->addWidget(control, request.cells[size_t(i)].y - top, request.cells[size_t(i)].x - left);
        else {
            // Seven go to a row: spare 9 lands in row bottom + 1, column 2.
            grid->addWidget(control, bottom + spare / 7, spare % 7);
            ++spare;
        }
        // Every channel adds one control, so the index in this list is the channel number.
        m_channels.push_back(control);
    }

    connect(m_bandwidth, &QComboBox::activated, this, &CEegPropertiesDlg::OnBandwidth);
    connect(m_saved, &QComboBox::activated, this, &CEegPropertiesDlg::OnSavedChosen);
    connect(names, &QPushButton::clicked, this, &CEegPropertiesDlg::OnElectrodeNames);
    connect(save, &QPushButton::clicked, this, &CEegPropertiesDlg::OnSave);
    connect(m_delete, &QPushButton::clicked, this, &CEegPropertiesDlg::OnDelete);

    auto* topRow = new QHBoxLayout;
    topRow->addWidget(new QLabel(LoadStr(IDS_EEG_BANDWIDTH), this));
    topRow->addWidget(m_bandwidth);
    topRow->addStretch(1);
    topRow->addWidget(names);

    auto* savedRow = new QHBoxLayout;
    savedRow->addWidget(save);
    savedRow->addWidget(m_delete);
    savedRow->addStretch(1);
    auto* savedColumn = new QVBoxLayout;
    savedColumn->addWidget(new QLabel(LoadStr(IDS_EEG_SAVED_SCHEMAS), this));
    savedColumn->addLayout(savedRow);
    savedColumn->addWidget(m_saved);
    m_saved->setMinimumContentsLength(24);
    m_saved->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkButton());
    buttons->addWidget(CancelButton());
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addLayout(savedColumn);
    bottomRow->addStretch(1);
    bottomRow->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(topRow);
    layout->addWidget(m_electrodes);
    layout->addLayout(bottomRow);
    // The dialog keeps the size its layout asks for, so it follows longer channel texts and cannot
    // be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget* CEegPropertiesDlg::ChannelControl(int i) const
{
    // The sign is tested before the cast, which would turn -1 into a huge index.
    return i >= 0 && size_t(i) < m_channels.size() ? m_channels[size_t(i)] : nullptr;
}

void CEegPropertiesDlg::OnInitDialog()
{
    // Loading comes first, since the entries and the controls below are taken from the model. The
    // bandwidth list is filled only here; later updates just move its selection.
    m_model.Load();
    {
        const QSignalBlocker blocker(m_bandwidth);
        m_bandwidth->clear();
        m_bandwidth->addItems(m_model.BandwidthEntries());
    }
    UpdateControls();
}

void CEegPropertiesDlg::UpdateControls()
{
    const CChannelSchema& schema = m_model.Working();
    m_bandwidth->setCurrentIndex(m_model.BandwidthIndex());
    for (size_t i = 0; i < m_channels.size(); ++i) {
        const int channel = int(i);
        if (auto* box = qobject_cast<QCheckBox*>(m_channels[i])) {
            box->setText(m_model.ChannelText(channel));
            box->setChecked(schema.IsActive(channel));
        } else if (auto* label = qobject_cast<QLabel*>(m_channels[i])) {
            label->setText(m_model.ChannelText(channel));
        }
    }
    // Stays -1 unless Entries sets it, and -1 leaves the list of schemas without a choice.
    int selected = -1;
    const std::vector<EegPropertiesModel::Entry> entries = m_model.Entries(&selected);
    const QSignalBlocker blocker(m_saved);
    m_saved->clear();
    // The saved number travels as item data, and OnSavedChosen and OnDelete read it back from
    // there, so it need not equal the position in the list.
    for (const EegPropertiesModel::Entry& entry : entries)
        m_saved->addItem(entry.text, entry.saved);
    m_saved->setCurrentIndex(selected);
    // A negative saved number marks an entry that cannot be deleted. The test of selected comes
    // first because it guards the index.
    m_delete->setEnabled(selected >= 0 && entries[size_t(selected)].saved >= 0);
}

void CEegPropertiesDlg::OnChannelClicked(int i)
{
    if (auto* box = qobject_cast<QCheckBox*>(ChannelControl(i)))
        m_model.SetActive(i, box->isChecked());
    // Showing everything again makes the box follow the model, even if the model did not take the
    // click as it was made.
    UpdateControls();
}

void CEegPropertiesDlg::OnBandwidth(int index)
{
    m_model.SetBandwidthIndex(index);
    UpdateControls();
}

void CEegPropertiesDlg::OnSavedChosen(int index)
{
    m_model.Choose(m_saved->itemData(index).toInt());
    UpdateControls();
}

void CEegPropertiesDlg::OnElectrodeNames()
{
    const EegPropertiesRequest& request = m_model.Request();
    CElectrodeNamesDlg dialog(request.ChannelCount(), this);
    // The names are edited in the dialog's own copy and come back only on OK, so Cancel leaves the
    // working schema as it was.
    dialog.m_names = m_model.Working().m_names;
    dialog.m_cells = request.cells;
    dialog.m_bProtectLaRa = request.modelA ? 1 : 0;
    if (dialog.DoModal() != IDOK)
        return;
    m_model.Working().m_names = dialog.m_names;
    UpdateControls();
}

void CEegPropertiesDlg::OnSave()
{
    // Kept outside the loop, so that a name that was refused or not confirmed is offered again for
    // correction.
    QString name = m_model.Working().m_strName;
    for (;;) {
        CMontageNameDlg dialog(this);
        dialog.m_strCaption = LoadStr(IDS_SAVE_PARAMETERS_AS);
        dialog.m_strLabel = LoadStr(IDS_EEG_SCHEMA_NAME);
        dialog.m_strText = name;
        if (dialog.DoModal() != IDOK)
            return;
        name = dialog.m_strText;
        // Here continue goes back to the name prompt, while break only leaves the switch and goes
        // on to SaveAs. An empty name asks again without a message, and declining to overwrite
        // leads back to the prompt rather than ending the save.
        switch (m_model.CheckName(name)) {
        case EegPropertiesModel::SaveCheck::Empty:
            continue;
        case EegPropertiesModel::SaveCheck::Refused:
            AfxMessageBox(EegPropertiesModel::RefuseName(name), MB_OK | MB_ICONEXCLAMATION);
            continue;
        case EegPropertiesModel::SaveCheck::Overwrite:
            if (AfxMessageBox(IDS_SCHEMA_OVERWRITE, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
                continue;
            break;
        case EegPropertiesModel::SaveCheck::Free:
            break;
        }
        m_model.SaveAs(name);
        UpdateControls();
        return;
    }
}

void CEegPropertiesDlg::OnDelete()
{
    // UpdateControls enables the button only for an entry whose saved number is not negative, so
    // such a number arrives here. The list is then rebuilt, which renews the numbers its items
    // carry.
    m_model.Delete(m_saved->currentData().toInt());
    UpdateControls();
}

void CEegPropertiesDlg::accept()
{
    // Commit runs before the base class ends the dialog, so the result is in place when the caller
    // continues. Cancel does not pass here.
    m_model.Commit();
    CModelDialog::accept();
}
