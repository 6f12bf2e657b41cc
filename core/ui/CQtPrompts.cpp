/*
 * Shows the program's modal prompts through Qt and turns what the user does into answer codes,
 * paths and list indexes. OwnerOr picks the parent for a prompt whose caller gave none. A message
 * box carries the answer code on each button as a property, so reading the result needs no mapping
 * back from Qt's buttons. The save dialogs are held in guarded pointers between calls, while the
 * open and folder prompts use Qt's static functions and keep nothing.
 */
#include "core/ui/CQtPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

static const char* const kAnswerProperty = "answer";

namespace {

QMessageBox::StandardButton ButtonOf(int answer)
{
    switch (answer) {
    case IDCANCEL: return QMessageBox::Cancel;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    // IDOK has no case of its own: it lands here with every code not listed above.
    default: return QMessageBox::Ok;
    }
}

QMessageBox::Icon IconOf(UINT type)
{
    // The mask leaves only the icon bits, so the button flags held in the same value do not
    // disturb the match.
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

QWidget* OwnerOr(QWidget* owner)
{
    if (owner)
        return owner;
    // A splash screen closes by itself and would take the box with it.
    QWidget* active = QApplication::activeWindow();
    // With no parent the prompt stands on its own, which is also the outcome when no window of the
    // program is active.
    return active && active->windowType() == Qt::SplashScreen ? nullptr : active;
}

} // namespace

std::unique_ptr<QMessageBox> CreateMessageBox(QWidget* owner, const QString& text,
                                              const QString& caption, UINT type)
{
    // NoButton, because the loop below adds the buttons itself and needs each one to tag it.
    auto box = std::make_unique<QMessageBox>(IconOf(type), caption, text, QMessageBox::NoButton,
                                             OwnerOr(owner));
    const int defaultAnswer = DefaultAnswer(type);
    for (int answer : MessageBoxButtons(type)) {
        QPushButton* button = box->addButton(ButtonOf(answer));
        // The code travels with the button: a Yes button holds IDYES, and MessageBoxAnswer reads
        // it back under the same key.
        button->setProperty(kAnswerProperty, answer);
        if (answer == defaultAnswer)
            box->setDefaultButton(button);
    }
    return box;
}

int MessageBoxAnswer(const QMessageBox& box, UINT type)
{
    const QAbstractButton* clicked = box.clickedButton();
    return clicked ? clicked->property(kAnswerProperty).toInt() : CancelAnswer(type);
}

int CQtPrompts::MessageBox(QWidget* owner, const QString& text, const QString& caption, UINT type)
{
    // Its owner may go while it shows (a quit signal closes the main
    // window, which deletes its children): the box is deleted only when
    // it is still there.
    const QPointer<QMessageBox> box = CreateMessageBox(owner, text, caption, type).release();
    // release() gave up the unique_ptr, which would delete a second time a box its parent had
    // already deleted. exec runs a nested event loop, and that is where the deletion can happen.
    box->exec();
    if (!box)
        return CancelAnswer(type);
    // Read before the delete, as the answer lives on the box's buttons.
    const int answer = MessageBoxAnswer(*box, type);
    delete box.data();
    return answer;
}

// The path a file dialog opens on. Folder "/data" and name "a.txt" give "/data/a.txt"; an absolute
// name such as "/tmp/a.txt" wins over the folder, and a name without a folder stands alone.
static QString StartPath(const FileDialogRequest& request)
{
    if (request.fileName.isEmpty())
        return request.folder;
    return request.folder.isEmpty() || QFileInfo(request.fileName).isAbsolute()
               ? request.fileName
               : request.folder + u'/' + request.fileName;
}

QString CQtPrompts::OpenFileName(QWidget* owner, const FileDialogRequest& request)
{
    return QFileDialog::getOpenFileName(OwnerOr(owner), request.title, StartPath(request),
                                        request.filter);
}

// The dialog is reused, so title, filter and default suffix are written again on every call: it
// still holds those of the last save. A request with neither folder nor name leaves the dialog's
// directory alone.
QString ExecKeptSaveDialog(QPointer<QFileDialog>& dialog, QWidget* owner, const FileDialogRequest& request)
{
    if (!dialog)
        dialog = new QFileDialog;
    // Not over itself, were it still the active window.
    QWidget* parent = OwnerOr(owner);
    // A window inside the dialog is refused as well, since a widget parented to its own descendant
    // would form a cycle.
    if (parent && (parent == dialog || dialog->isAncestorOf(parent)))
        parent = nullptr;
    // setParent without flags would clear the window flags and embed the dialog in its parent;
    // passing the current ones keeps it a window.
    dialog->setParent(parent, dialog->windowFlags());
    dialog->setWindowTitle(request.title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(FileDialogFilter(request.filter));
    dialog->setDefaultSuffix(request.defaultSuffix);
    // As a new dialog opens on a path: its folder, and the file named.
    const QString start = StartPath(request);
    // isDir asks the disk. If "/data" is an existing folder, it becomes the directory itself;
    // "/data/a.txt" gives the directory "/data" and the name "a.txt".
    const QFileInfo file(start);
    if (!start.isEmpty())
        dialog->setDirectory(file.isDir() ? start : file.absolutePath());
    dialog->selectFile(start.isEmpty() || file.isDir() ? QString() : file.fileName());
    // The dialog can be deleted with its parent during exec. The caller's pointer then reads null,
    // and the next save makes a new one.
    const int result = dialog->exec();
    if (!dialog)
        return {};
    // Its owner may go before the next save.
    dialog->setParent(nullptr, dialog->windowFlags());
    if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return dialog->selectedFiles().constFirst();
}

// Between saves the plain save dialog has no parent that would delete it. A pointer that is null,
// because no dialog was made or it is gone, is harmless to delete.
CQtPrompts::~CQtPrompts()
{
    delete m_saveDialog.data();
    delete m_optionsDialog.data();
}

QString CQtPrompts::SaveFileName(QWidget* owner, const FileDialogRequest& request)
{
    return ExecKeptSaveDialog(m_saveDialog, owner, request);
}

QString CQtPrompts::SaveFileNameWithOptions(QWidget* owner, const FileDialogRequest& request,
                                           SaveFileOptions& options)
{
    // On this path options stays as the caller passed it.
    if (!m_saveOptionsDialog)
        return SaveFileName(owner, request);
    return m_saveOptionsDialog(OwnerOr(owner), request, options, m_optionsDialog);
}

QString CQtPrompts::FolderName(QWidget* owner, const QString& title, const QString& initial)
{
    return QFileDialog::getExistingDirectory(OwnerOr(owner), title, initial,
                                             QFileDialog::ShowDirsOnly);
}

int CQtPrompts::Choice(QWidget* owner, const QString& title, const QString& label,
                       const QStringList& items, int current)
{
    bool ok = false;
    const QString chosen =
        QInputDialog::getItem(OwnerOr(owner), title, label, items, current, false, &ok);
    // The choice comes back as text and is looked up again, so the index is that of the first
    // entry with this text; -1 means cancelled.
    return ok ? int(items.indexOf(chosen)) : -1;
}
