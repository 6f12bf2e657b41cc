#pragma once
// A page of a settings sheet. It copies the values it edits when it is
// first shown (OnInitDialog), shows them (UpdateData(false)), and after
// every change reads its controls back (UpdateData(true)) and tells the
// sheet whether it now differs from what it edits, which enables Apply.
// Apply and OK store only the pages that were shown.

#include "core/ui/DialogData.h"

#include <QWidget>

class CPropertyPage : public QWidget
{
    Q_OBJECT
public:
    /// \a templateId names the page (the start page of a sheet).
    CPropertyPage(int templateId, QString caption, QWidget* parent = nullptr);

    int GetTemplateId() const { return m_nTemplateId; }
    QString GetCaption() const { return m_strCaption; }
    bool IsInitialized() const { return m_bInitialized; }
    bool IsModified() const { return m_bModified; }

    /// Runs OnInitDialog once.
    void EnsureInitialized();
    /// Exchanges the members with the controls; false (the controls as
    /// they were, the members untouched) when a control holds a value the
    /// page refuses; the user was told why.
    bool UpdateData(bool saveAndValidate = true);
    void SetModified(bool modified = true);

    /// Stores the values; false keeps the sheet open on this page.
    virtual bool OnApply();
    /// The sheet closes without storing.
    virtual void OnCancel() {}

    /// The common change handling: read the controls, then modified when
    /// the page differs from what it edits.
    void OnChange();

Q_SIGNALS:
    void modifiedChanged(bool modified);

protected:
    /// \a widget, named after its control id (tests find controls by it).
    template <class W>
    static W* Named(W* widget, int id)
    {
        widget->setObjectName(QString::number(id));
        return widget;
    }
    /// Copies the values and fills the controls; ends with UpdateData(false).
    virtual void OnInitDialog();
    /// The exchange itself; false refuses what a control holds.
    virtual bool DoDataExchange(const CDataExchange& dx) = 0;
    /// Whether the page's values differ from the ones it edits.
    virtual bool IsChanged() const = 0;

private:
    const int m_nTemplateId;
    const QString m_strCaption;
    bool m_bInitialized = false;
    bool m_bModified = false;
};
