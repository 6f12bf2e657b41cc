/*
 * Ties a list of traces or pseudo-electrodes and a clickable head picture to one editor object
 * that holds the montage. Buttons, menu commands, drops and mouse drags change that montage; then
 * the list is refilled or single rows are refreshed, and the picture is repainted. The list
 * model's tab decides which of the two kinds an action means, and the list's selection which rows
 * it works on. The montage and the electrode names must be set before the dialog first shows.
 */
#include "model/ui/CMontageDlg.h"

#include "core/drawing/CDC.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/StringTable.h"
#include "core/ui/WindowPlacement.h"
#include "display/MontageScheme.h"
#include "model/AppServices.h"
#include "model/MontageEditorListModel.h"
#include "model/MontageStringIds.h"
#include "model/ui/CMontageList.h"
#include "model/ui/CMontageNameDlg.h"
#include "model/ui/CTracePropDlg.h"
#include "model/ui/ModelDialogStrings.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kPlacementSection = QStringLiteral("DlgMontage");

COLORREF Colour(const QPalette& palette, QPalette::ColorRole role)
{
    return FromQColor(palette.color(role));
}

} // namespace

// The head scheme's area (control 1006): painted and clicked through the
// dialog, in its own coordinates.
class CMontagePicture : public QWidget
{
public:
    explicit CMontagePicture(CMontageDlg& dialog) : QWidget(&dialog), m_dialog(dialog)
    {
        setObjectName(QString::number(CMontageDlg::IDC_PICTURE));
        // The paint handler covers the whole widget with its image, so Qt need not clear the
        // background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(320, 360);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override { m_dialog.PaintPicture(*this); }
    // The head's rectangle is computed from the widget's size, so each resize must set it anew.
    void resizeEvent(QResizeEvent*) override { m_dialog.LayOutPicture(); }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_dialog.OnPictureDown(event->position().toPoint(), event->modifiers());
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Qt keeps the mouse with the widget pressed: the capture.
        if (event->buttons() & Qt::LeftButton)
            m_dialog.OnPictureMove(event->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_dialog.OnPictureUp();
    }

private:
    CMontageDlg& m_dialog;
};

CMontageDlg::CMontageDlg(QWidget* parent)
    : CModelDialog(IDD, IDS_MONTAGE_EDITOR, parent),
      m_listModel(new MontageEditorListModel(m_editor, this)),
      m_tabs(Named(new QTabBar(this), IDC_TABS)),
      m_list(new CMontageList(this)),
      m_picture(new CMontagePicture(*this)),
      m_makeTest(Named(new QPushButton(LoadStr(IDS_MONTAGE_MAKE_TEST), this), IDC_MAKE_TEST))
{
    m_tabs->addTab(LoadStr(IDS_TAB_TRACES));
    m_tabs->addTab(LoadStr(IDS_TAB_PSEUDO));
    m_tabs->setExpanding(false);
    // setModel gives the view a new selection model, so it has to come before the connection
    // below, which would otherwise hang on the wrong object.
    m_list->setModel(m_listModel);
    // Chosen arrows are thick, a chosen pseudo-electrode is highlighted.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CMontageDlg::Redraw);

    auto* add = Named(new QPushButton(LoadStr(IDS_MONTAGE_ADD), this), IDC_ADD);
    auto* properties = Named(new QPushButton(LoadStr(IDS_MONTAGE_PROPERTIES), this), IDC_PROPERTIES);
    auto* remove = Named(new QPushButton(LoadStr(IDS_MONTAGE_DELETE), this), IDC_DELETE);
    auto* saveVariant =
        Named(new QPushButton(LoadStr(IDS_MONTAGE_SAVE_VARIANT), this), IDC_SAVE_VARIANT);
    // Push buttons in a dialog are auto-default and would take Return away from OK once they had
    // the focus.
    for (QPushButton* button : {add, properties, remove, saveVariant, m_makeTest})
        button->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &CMontageDlg::OnAdd);
    connect(properties, &QPushButton::clicked, this, &CMontageDlg::OnProperties);
    connect(remove, &QPushButton::clicked, this, &CMontageDlg::OnDelete);
    connect(saveVariant, &QPushButton::clicked, this, &CMontageDlg::OnSaveVariant);
    connect(m_makeTest, &QPushButton::clicked, this, &CMontageDlg::OnMakeTest);
    // Connected only after the tabs were added: the first tab becomes current as it is added, and
    // the slot would run on a half-built dialog.
    connect(m_tabs, &QTabBar::currentChanged, this, &CMontageDlg::OnTabChanged);
    connect(m_list, &CMontageList::command, this, &CMontageDlg::OnCommand);
    connect(m_list, &CMontageList::rowsDropped, this, &CMontageDlg::OnRowsDropped);
    connect(m_listModel, &MontageEditorListModel::renamed, this, &CMontageDlg::Redraw);

    auto* listSide = new QVBoxLayout;
    listSide->setSpacing(0);
    listSide->addWidget(m_tabs);
    listSide->addWidget(m_list, 1);
    auto* listButtons = new QHBoxLayout;
    listButtons->setContentsMargins(0, 6, 0, 0);
    listButtons->addWidget(add);
    listButtons->addWidget(properties);
    listButtons->addWidget(remove);
    listButtons->addStretch();
    listSide->addLayout(listButtons);
    auto* top = new QHBoxLayout;
    top->addLayout(listSide, 2);
    top->addWidget(m_picture, 3);
    QHBoxLayout* bottom = MakeButtonRow();
    bottom->insertWidget(0, m_makeTest);
    bottom->insertWidget(1, saveVariant);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
    resize(780, 520);
}

CMontageDlg::~CMontageDlg() = default;

int CMontageDlg::Tab() const
{
    return m_listModel->GetTab();
}

void CMontageDlg::OnInitDialog()
{
    setWindowTitle(GetMontage().m_strName);
    const AppServices* app = GetAppServices();
    m_makeTest->setVisible(app && app->IsMasterMode());
    // The lookup holds its own copy of the services pointer. Without services, each electrode
    // asked for gets a default point.
    m_editor.SetElectrodes(m_electrodeNames, [app](const QString& name) {
        return app ? app->GetElectrodePlace(name) : CPoint();
    });
    LayOutPicture();
    FillList();
}

void CMontageDlg::showEvent(QShowEvent* event)
{
    CModelDialog::showEvent(event);
    // After the dialog has its size and default place.
    if (!m_placed) {
        m_placed = true;
        RestoreWindowPlacement(this, kPlacementSection, true);
        // Measured after the placement is restored, so that the first column gets a third of the
        // width the list really has.
        const int width = m_list->viewport()->width();
        m_list->setColumnWidth(0, width / 3);
    }
}

void CMontageDlg::done(int result)
{
    // OnSaveVariant calls this directly, without accept, so the place is saved on that way out
    // too.
    SaveWindowPlacement(this, kPlacementSection);
    CModelDialog::done(result);
}

void CMontageDlg::FillList()
{
    // Row numbers of one tab mean nothing in the other, so the selection goes before the model
    // changes its tab.
    m_list->clearSelection();
    m_listModel->SetTab(m_tabs->currentIndex());
    Redraw();
}

void CMontageDlg::Refill()
{
    // For rows added, removed or moved within the current tab; a change inside one row needs only
    // RowChanged.
    m_listModel->Refill();
    Redraw();
}

void CMontageDlg::Redraw()
{
    m_picture->update();
}

void CMontageDlg::OnTabChanged()
{
    FillList();
}

void CMontageDlg::OnCommand(int id)
{
    switch (id) {
    case CMontageList::ID_PROPERTIES:
        OnProperties();
        break;
    case CMontageList::ID_ADD_NEW:
        OnAdd();
        break;
    case CMontageList::ID_DELETE:
        OnDelete();
        break;
    case CMontageList::ID_RENAME:
        OnRename();
        break;
    default:
        break;
    }
}

void CMontageDlg::OnAdd()
{
    if (Tab() == MontageEditorModel::kPseudoTab) {
        const int row = m_editor.AddPseudo();
        // The model must know the new row before it can be selected and its name cell opened for
        // typing.
        Refill();
        m_list->setFocus();
        m_list->SelectOnly(row);
        m_list->edit(m_listModel->index(row, 0));
        return;
    }
    CTracePropDlg dialog(this);
    dialog.m_props.choices = m_editor.GetChoices();
    dialog.m_props.color = -1;
    if (dialog.DoModal() != IDOK)
        return;
    const int row = m_editor.AddTrace(dialog.m_props);
    Refill();
    m_list->SelectOnly(row);
}

void CMontageDlg::OnProperties()
{
    const std::vector<int> rows = m_list->SelectedRows();
    if (rows.empty())
        return;
    // Selected traces are edited together, but of several selected pseudo-electrodes only the
    // first is opened.
    if (Tab() == MontageEditorModel::kPseudoTab)
        EditPseudo(rows.front());
    else
        EditTraces();
}

void CMontageDlg::EditPseudo(int row)
{
    CMontageNameDlg dialog(this);
    dialog.m_strCaption =
        FormatWithName(IDS_PSEUDO_CAPTION, GetMontage().m_pseudoEls[row]->m_strName);
    dialog.m_strLabel = LoadStr(IDS_PSEUDO_CONTAINS);
    dialog.m_strText = m_editor.GetPseudoMembersText(row);
    if (dialog.DoModal() != IDOK)
        return;
    // The members are checked only after the dialog has closed, so a refusal appears over the
    // montage editor.
    if (const QString refusal = m_editor.SetPseudoMembers(row, dialog.m_strText); !refusal.isEmpty())
        AfxMessageBox(refusal, MB_OK | MB_ICONEXCLAMATION);
    m_listModel->RowChanged(row);
    Redraw();
}

void CMontageDlg::EditTraces()
{
    const std::vector<int> rows = m_list->SelectedRows();
    std::vector<const CVmTrace*> traces;
    for (const int row : rows)
        traces.push_back(GetMontage().m_traces[row]);
    CTracePropDlg dialog(this);
    // The flags are filled along with the common fields and must go on to the apply step. With
    // low-pass values 70 and 30 the field opens empty; left so, each trace keeps its own value,
    // whereas without the flags both would become -1.
    MixedTraceFields mixed;
    dialog.m_props = CommonTraceProperties(traces, m_editor.GetChoices(), &mixed);
    if (dialog.DoModal() != IDOK)
        return;
    for (const int row : rows) {
        ApplyTraceProperties(dialog.m_props, mixed, *GetMontage().m_traces[row]);
        m_listModel->RowChanged(row);
    }
    Redraw();
}

void CMontageDlg::OnDelete()
{
    const std::vector<int> rows = m_list->SelectedRows();
    if (rows.empty())
        return;
    // Backwards, so that a deletion does not shift the rows still to go: with rows 1 and 3,
    // deleting 1 first would turn 3 into 2. This relies on SelectedRows being in ascending order.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        m_editor.DeleteRow(Tab(), *it);
    Refill();
}

void CMontageDlg::OnRename()
{
    const std::vector<int> rows = m_list->SelectedRows();
    if (!m_list->hasFocus() || rows.empty())
        return;
    m_list->edit(m_listModel->index(rows.front(), 0));
}

void CMontageDlg::OnMakeTest()
{
    m_editor.MakeTest();
    FillList();
}

void CMontageDlg::OnSaveVariant()
{
    // Ends with a result of its own, so that the caller can tell a variant from a plain OK.
    done(IDSAVEVARIANT);
}

void CMontageDlg::OnRowsDropped(int dropIndex)
{
    const std::vector<int> rows = m_list->SelectedRows();
    if (rows.empty())
        return;
    const int first = m_editor.MoveRows(Tab(), rows, dropIndex);
    Refill();
    // The moved rows now stand together: three rows with the first at 4 are selected as 4 to 6.
    m_list->SelectRange(first, first + int(rows.size()) - 1);
    m_list->setFocus();
}

void CMontageDlg::LayOutPicture()
{
    // The head as large as fits, with room above for the names and below
    // for the rows of electrodes that have no place.
    const int label = fontMetrics().height() + 2;
    const int side = 28;
    const int w = m_picture->width() - 2 * side;
    const double tall = m_editor.GetLowestPlace() / 100.0 + 0.05;
    const int h = m_picture->height() - label - 8;
    // Here tall is the height needed per unit of head size. For a 400 by 360 picture with a label
    // height of 18 and a lowest place of 100, w is 344, h is 334 and tall 1.05, so the size is 318
    // and the left edge 41. The lower bound of 40 keeps the rectangle from collapsing or turning
    // negative in a tiny window.
    const int size = std::max(40, std::min(w, int(h / tall)));
    const int left = (m_picture->width() - size) / 2;
    m_editor.SetPictureRect(CRect(left, label + 4, left + size, label + 4 + size));
    Redraw();
}

void CMontageDlg::PaintPicture(QWidget& picture)
{
    const QPalette& palette = picture.palette();
    MontageSchemeStyle style;
    style.face = Colour(palette, QPalette::Button);
    style.text = Colour(palette, QPalette::ButtonText);
    style.highlight = Colour(palette, QPalette::Highlight);
    style.font = font();
    const CRect client(0, 0, picture.width(), picture.height());
    // The scheme is drawn into the dialog's own surface first and reaches the widget in one copy,
    // so no half-drawn state shows.
    DrawMontageScheme(m_surface, client, m_editor, Tab(), m_list->SelectedRows(), style);
    QPainter painter(&picture);
    painter.drawImage(QPoint(0, 0), m_surface.GetImage(), QRect(0, 0, picture.width(), picture.height()));
}

void CMontageDlg::OnPictureDown(QPoint point, Qt::KeyboardModifiers modifiers)
{
    // OnRename works only while the list has the focus, so a click in the picture hands it over.
    m_list->setFocus(Qt::MouseFocusReason);
    const CPoint at(point.x(), point.y());
    if (Tab() == MontageEditorModel::kPseudoTab) {
        const QString electrode = m_editor.HitTest(at, false, true);
        const std::vector<int> rows = m_list->SelectedRows();
        // An electrode under the click joins or leaves the first selected pseudo-electrode; with
        // none selected nothing changes. Only a click that finds no electrode goes on to look for
        // a pseudo-electrode to select.
        if (!rows.empty() && !electrode.isEmpty()) {
            m_editor.TogglePseudoMember(rows.front(), electrode);
            m_listModel->RowChanged(rows.front());
        } else if (electrode.isEmpty()) {
            if (const int row = m_editor.FindPseudo(m_editor.HitTest(at, false, false)); row >= 0)
                m_list->SelectOnly(row);
        }
        Redraw();
        return;
    }
    // Starting a trace is tried before picking an arrow, so where both are possible the new trace
    // wins.
    if (m_editor.BeginNewTrace(at)) {
        m_list->clearSelection();
        Redraw();
        return;
    }
    const int row = PickTraceArrow(m_editor, at);
    if (row < 0)
        return;
    // Select only adds, so clicking a chosen arrow again with Shift or Ctrl keeps it chosen. The
    // Rows flag widens the one index to its whole row.
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) {
        m_list->selectionModel()->select(m_listModel->index(row, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    } else {
        m_list->SelectOnly(row);
    }
    Redraw();
}

void CMontageDlg::OnPictureMove(QPoint point)
{
    // Drags also arrive after a press that picked an arrow or hit nothing; they have no new trace
    // to move.
    if (!m_editor.GetNewTrace())
        return;
    m_editor.MoveNewTrace(CPoint(point.x(), point.y()));
    Redraw();
}

void CMontageDlg::OnPictureUp()
{
    if (!m_editor.GetNewTrace())
        return;
    const int row = m_editor.EndNewTrace();
    // A negative row means that the drag added no trace, so list and selection stay as they are.
    // The redraw below is needed either way, since the trace under way has ended.
    if (row >= 0) {
        Refill();
        m_list->SelectOnly(row);
    }
    Redraw();
}
