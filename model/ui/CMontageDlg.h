#pragma once
// The montage editor: the traces or the pseudo-electrodes of a copy of one
// montage in a list, by tab, next to the head scheme on which traces are
// drawn from electrode to electrode, arrows are picked and pseudo-electrodes
// composed. Ends with OK, Cancel or "Save variant" (3); the caller reads
// the montage after the first and the last.

#include "core/drawing/CDibDC.h"
#include "model/MontageEditorModel.h"
#include "model/ui/CModelDialog.h"

class CMontageList;
class MontageEditorListModel;
class QPushButton;
class QTabBar;
class QWidget;

class CMontageDlg : public CModelDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 132;
    static constexpr int IDC_TABS = 3267;
    static constexpr int IDC_ADD = 3268;
    static constexpr int IDC_PROPERTIES = 3263;
    static constexpr int IDC_DELETE = 1003;
    static constexpr int IDC_SAVE_VARIANT = 3;
    static constexpr int IDC_MAKE_TEST = 3029;
    static constexpr int IDC_PICTURE = 1006;
    /// The answer of "Save variant".
    static constexpr int IDSAVEVARIANT = 3;

    explicit CMontageDlg(QWidget* parent = nullptr);
    ~CMontageDlg() override;

    /// The montage edited: filled by the caller before the dialog runs.
    CMontage& GetMontage() { return m_editor.GetMontage(); }
    /// The electrodes traces and pseudo-electrodes may use; before the
    /// dialog runs.
    void SetElectrodeNames(const QStringList& names) { m_electrodeNames = names; }
    const MontageEditorModel& GetEditor() const { return m_editor; }

    // The commands of the buttons, keys and popup menu.
    void OnAdd();
    void OnProperties();
    void OnDelete();
    void OnRename();
    void OnMakeTest();
    void OnSaveVariant();

    void done(int result) override;

protected:
    void OnInitDialog() override;
    void showEvent(QShowEvent* event) override;

private:
    friend class CMontagePicture;

    int Tab() const;
    void FillList();
    void Refill();
    void OnTabChanged();
    void OnCommand(int id);
    void OnRowsDropped(int dropIndex);
    void EditTraces();
    void EditPseudo(int row);
    void Redraw();

    // The head scheme's side.
    void LayOutPicture();
    void PaintPicture(QWidget& picture);
    void OnPictureDown(QPoint point, Qt::KeyboardModifiers modifiers);
    void OnPictureMove(QPoint point);
    void OnPictureUp();

    MontageEditorModel m_editor;
    QStringList m_electrodeNames;
    CDibDC m_surface;
    MontageEditorListModel* m_listModel;
    QTabBar* m_tabs;
    CMontageList* m_list;
    QWidget* m_picture;
    QPushButton* m_makeTest;
    bool m_placed = false;
};
