#pragma once
// What the recording model's dialogs share: the resource id as object name
// (controls are named by their ids too), OK and Cancel from the string
// table, the data shown when the dialog first opens, and DoModal through
// the runner in force.

#include "core/ui/ControlNames.h"
#include "platform/WinTypes.h"

#include <QDialog>

#include <initializer_list>

class QHBoxLayout;
class QPushButton;

class CModelDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int IDC_OK = 1;
    static constexpr int IDC_CANCEL = 2;

    /// IDOK, IDCANCEL, or the result the dialog ended with (DialogAnswer).
    int DoModal();

    void setVisible(bool visible) override;

    /// The control with id \a id, or null.
    template <class T>
    T* Control(int id) const
    {
        return findChild<T*>(QString::number(id));
    }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    CModelDialog(UINT resourceId, UINT captionId, QWidget* parent);

    /// Fills the controls from the members; runs once, just before the
    /// dialog first shows (callers set the members after construction).
    virtual void OnInitDialog() {}

    /// A row with OK and Cancel at its right end, for the dialog's layout.
    QHBoxLayout* MakeButtonRow() const;

    /// Tab moves through \a widgets in this order; OK and Cancel follow
    /// the last field.
    void SetTabOrder(std::initializer_list<QWidget*> widgets);

private:
    QPushButton* m_ok;
    QPushButton* m_cancel;
    bool m_initialised = false;
};
