#pragma once
// The document side of the document/view pair: the file it belongs to, its
// modified flag and the views that show it. Builds without widgets, so a
// document can be opened on a worker thread.

#include "platform/WinTypes.h"

#include <QObject>
#include <QString>

#include <vector>

class CDocumentView;
class CObject;

class CDocument : public QObject
{
    Q_OBJECT
public:
    CDocument() = default;
    ~CDocument() override = default;

    const QString& GetPathName() const { return m_strPathName; }
    /// Also makes the file's name the title.
    virtual void SetPathName(const QString& path);
    const QString& GetTitle() const { return m_strTitle; }
    void SetTitle(const QString& title);

    bool IsModified() const { return m_bModified; }
    virtual void SetModifiedFlag(bool modified = true);

    /// Views are not owned; a view removes itself before it goes.
    void AddView(CDocumentView* view);
    void RemoveView(CDocumentView* view);
    const std::vector<CDocumentView*>& GetViews() const { return m_views; }
    /// OnUpdate of every view but \a sender, in the order they were added.
    void UpdateAllViews(CDocumentView* sender, UINT hint = 0, CObject* hintObject = nullptr);

Q_SIGNALS:
    /// The caption changed: the modified flag or the title.
    void titleChanged();

protected:
    QString m_strPathName;
    QString m_strTitle;
    bool m_bModified = false;

private:
    std::vector<CDocumentView*> m_views;
};
