#pragma once
// The application's one file-structure window, which shows a document's
// structure tree. The window itself is a widget of the storage windows; the
// document opens and closes it through this seam.

#include <QString>

#include <functional>
#include <memory>

class CVmDoc;
class CXmlNode;

class CFileStructureWindow
{
public:
    virtual ~CFileStructureWindow() = default;
    virtual bool IsVisible() const = 0;
};

/// Makes the window for \a doc with \a caption, showing the tree \a root
/// (the window takes a reference on it).
using FileStructureWindowFactory = std::function<std::unique_ptr<CFileStructureWindow>(
    CVmDoc& doc, const QString& caption, CXmlNode* root)>;

/// Installs what ShowFileStructure makes its window with (empty: no window).
void SetFileStructureWindowFactory(FileStructureWindowFactory factory);
