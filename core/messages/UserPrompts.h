#pragma once
// Every question the program puts to the user goes through one provider:
// message boxes, file and folder pickers, small choice dialogs. The shell
// installs the dialog-showing one; tests install a scripted one, so that no
// headless run ever waits in a modal loop.

#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

// Message box buttons, icons and default button, combined with "|".
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONSTOP = MB_ICONERROR;
constexpr UINT MB_ICONHAND = MB_ICONERROR;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_ICONASTERISK = MB_ICONINFORMATION;
constexpr UINT MB_DEFBUTTON1 = 0x000;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_TYPEMASK = 0x00F;
constexpr UINT MB_ICONMASK = 0x0F0;
constexpr UINT MB_DEFMASK = 0xF00;

// The answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The answers of the buttons of \a type, left to right.
std::vector<int> MessageBoxButtons(UINT type);
// The answer of the default button.
int DefaultAnswer(UINT type);
// The answer of closing the box without choosing (its last button).
int CancelAnswer(UINT type);

struct FileDialogRequest {
    QString title;
    QString folder;        // where the dialog opens
    QString fileName;      // the name proposed
    QString filter;        // "Records (*.tarvik_eeg);;All files (*)"
    QString defaultSuffix; // added to a typed name without one (save dialogs)
};

// A filter of the string table, "Records(*.a;*.b)|*.a;*.b|All|*.*||", in the
// form the file dialogs take, "Records (*.a *.b);;All (*.*)": patterns that
// a name already shows in parentheses are shown once. A text without "|" is
// taken as it is.
QString FileDialogFilter(const QString& tableText);
// \a filters followed by the one for every file.
QString WithAllFilesFilter(const QString& filters);

// The options page of the record save dialog: what to do with the record's
// video, and its named intervals as rows with check boxes.
struct SaveFileOptions {
    int option = 0; // 0 all video, 1 none, 2 only inside the checked rows
    struct Row {
        QString name;
        QString start;    // "%H:%M:%S"
        QString duration; // "%H:%M:%S"
        bool checked = true;
    };
    std::vector<Row> rows;
};

class CUserPrompts
{
public:
    virtual ~CUserPrompts() = default;

    // One of the answers of MessageBoxButtons(type).
    virtual int MessageBox(QWidget* owner, const QString& text, const QString& caption,
                           UINT type) = 0;
    // The chosen file, empty when cancelled.
    virtual QString OpenFileName(QWidget* owner, const FileDialogRequest& request) = 0;
    virtual QString SaveFileName(QWidget* owner, const FileDialogRequest& request) = 0;
    // The save dialog with the options page below it; \a options holds what
    // is shown and receives what was chosen. Without an options page of its
    // own a provider shows the plain dialog and leaves \a options alone.
    virtual QString SaveFileNameWithOptions(QWidget* owner, const FileDialogRequest& request,
                                            SaveFileOptions& options);
    // The chosen folder, empty when cancelled.
    virtual QString FolderName(QWidget* owner, const QString& title, const QString& initial) = 0;
    // The index of the chosen item, -1 when cancelled.
    virtual int Choice(QWidget* owner, const QString& title, const QString& label,
                       const QStringList& items, int current) = 0;
};

// The provider in force. Until one is installed, prompts are written to the
// log output and take their default answer (cancel for pickers).
CUserPrompts& UserPrompts();
// Installs \a prompts (null: back to the default); returns the previous one.
// The caller keeps ownership.
CUserPrompts* SetUserPrompts(CUserPrompts* prompts);

// A message box captioned with the program's title.
int AfxMessageBox(const QString& text, UINT type = MB_OK);
// The same with the text of string \a textId.
int AfxMessageBox(UINT textId, UINT type = MB_OK);

// The folder picker, titled "Choose a folder" unless \a title is given. The
// result has no trailing separator; empty when cancelled.
QString BrowseForFolder(QWidget* owner = nullptr, const QString& title = {},
                        const QString& initial = {});
