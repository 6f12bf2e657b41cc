#pragma once
// The document side of the document/view pair: the file it belongs to, its
// modified flag, the views that show it, and the life cycle that the
// document template drives (new, open, save, ask to save, close). Builds
// without widgets, so a document can be opened on a worker thread.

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
    /// "Save changes to %1?"
    static constexpr UINT kAskToSave = 61699;

    CDocument() = default;
    ~CDocument() override = default;

    const QString& GetPathName() const { return m_strPathName; }
    /// Also makes the file's name the title and, unless \a addToRecent is
    /// false, puts the file at the top of the recent-file list.
    virtual void SetPathName(const QString& path, bool addToRecent = true);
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
    /// Sends \a message (core/messages/AppMessages.h) to every view that is
    /// a QObject, at once, in the order they were added.
    void SendToAllViews(UINT message);

    // The life cycle, in the order the document template calls it.

    /// A new, empty document: contents emptied, no path, not modified.
    virtual bool OnNewDocument();
    /// Reads the file \a path into the document; false when it cannot.
    virtual bool OnOpenDocument(const QString& path);
    /// Writes the document to \a path; false when it could not.
    virtual bool OnSaveDocument(const QString& path);
    /// Saves to \a path; an empty path asks the user for one first.
    virtual bool DoSave(const QString& path, bool replace = true);
    /// The Save command: under the document's own name, unless it has none
    /// or its file cannot be written (then as Save As).
    virtual bool DoFileSave();
    /// Asks to save a modified document before it closes; false stops the
    /// closing.
    virtual bool SaveModified();
    virtual void DeleteContents() {}
    /// Closing: the owner is told to destroy the views and the document
    /// (closeRequested), which it must do after this returns.
    virtual void OnCloseDocument();

Q_SIGNALS:
    /// The caption changed: the modified flag or the title.
    void titleChanged();
    /// The document closed; its owner destroys it and its views.
    void closeRequested();
    /// The views were told of a change (\a hint, core/messages/UpdateHints.h);
    /// for windows that show the document without being one of its views.
    void updated(UINT hint);

protected:
    QString m_strPathName;
    QString m_strTitle;
    bool m_bModified = false;

private:
    std::vector<CDocumentView*> m_views;
};
