/*
 * Keeps the pointer to the provider in force and falls back to one that logs and answers at once
 * while the pointer is null. The message box and folder helpers look the provider up on each call,
 * so a newly installed one serves the next prompt. The other functions derive button lists and
 * answers from the type bits and rewrite string table filters for Qt's file dialogs.
 */
#include "core/messages/UserPrompts.h"

#include "core/strings/StringIds.h"
#include "core/strings/StringTable.h"

#include <QCoreApplication>
#include <QDir>

#include <atomic>

// The order matters: DefaultAnswer indexes this list and CancelAnswer takes its last entry. A type
// without a case gets a lone OK.
std::vector<int> MessageBoxButtons(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    default: return {IDOK};
    }
}

int DefaultAnswer(UINT type)
{
    const std::vector<int> buttons = MessageBoxButtons(type);
    // MB_DEFBUTTON2 is 0x100 and gives index 1, which is IDNO for MB_YESNO. MB_DEFBUTTON3 gives 2,
    // past the end of that box's two buttons, so the first one, IDYES, is used.
    const size_t index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int CancelAnswer(UINT type)
{
    return MessageBoxButtons(type).back();
}

QString FileDialogFilter(const QString& tableText)
{
    if (!tableText.contains(u'|'))
        return tableText;
    const QStringList parts = tableText.split(u'|');
    QStringList filters;
    // Takes name and pattern pairs. The closing "||" leaves two empty parts, and the empty name
    // ends the loop; a last name without patterns is dropped by the bound.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString name = parts[i].trimmed();
        // The dialogs take the patterns from the name's last parentheses.
        if (name.endsWith(u')') && name.contains(u'('))
            name = name.left(name.lastIndexOf(u'(')).trimmed();
        QString patterns = parts[i + 1];
        // Qt separates patterns by spaces and filters by ";;", so "*.a;*.b" becomes "*.a *.b".
        patterns.replace(u';', u' ');
        filters << name + QStringLiteral(" (") + patterns + u')';
    }
    return filters.join(QStringLiteral(";;"));
}

QString WithAllFilesFilter(const QString& filters)
{
    const QString all = LoadStr(IDS_ALL_FILES) + QStringLiteral(" (*)");
    return filters.isEmpty() ? all : filters + QStringLiteral(";;") + all;
}

QString CUserPrompts::SaveFileNameWithOptions(QWidget* owner, const FileDialogRequest& request,
                                              SaveFileOptions&)
{
    return SaveFileName(owner, request);
}

namespace {

// Until the shell installs its provider: nothing waits, nothing is lost
// silently.
class CUnattendedPrompts final : public CUserPrompts
{
public:
    int MessageBox(QWidget*, const QString& text, const QString& caption, UINT type) override
    {
        qWarning("Unanswered message box \"%s\": %s", qPrintable(caption), qPrintable(text));
        return DefaultAnswer(type);
    }
    QString OpenFileName(QWidget*, const FileDialogRequest& request) override
    {
        return Unanswered("file", request.title);
    }
    QString SaveFileName(QWidget*, const FileDialogRequest& request) override
    {
        return Unanswered("file", request.title);
    }
    QString FolderName(QWidget*, const QString& title, const QString&) override
    {
        return Unanswered("folder", title);
    }
    int Choice(QWidget*, const QString& title, const QString&, const QStringList&, int) override
    {
        Unanswered("choice", title);
        return -1;
    }

private:
    static QString Unanswered(const char* what, const QString& title)
    {
        qWarning("Unanswered %s dialog \"%s\"", what, qPrintable(title));
        return {};
    }
};

CUnattendedPrompts g_unattended;
// The atomic covers only the pointer: an installed provider must outlive its time in force and any
// prompt still running in it.
std::atomic<CUserPrompts*> g_prompts{nullptr};

QString AppTitle()
{
    const QString title = LoadStr(IDS_APP_TITLE);
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

} // namespace

CUserPrompts& UserPrompts()
{
    CUserPrompts* prompts = g_prompts.load();
    return prompts ? *prompts : g_unattended;
}

CUserPrompts* SetUserPrompts(CUserPrompts* prompts)
{
    // The old pointer comes back in the same step; null means the fallback was in force, and
    // passing null back restores it.
    return g_prompts.exchange(prompts);
}

int AfxMessageBox(const QString& text, UINT type)
{
    return UserPrompts().MessageBox(nullptr, text, AppTitle(), type);
}

int AfxMessageBox(UINT textId, UINT type)
{
    return AfxMessageBox(LoadStr(textId), type);
}

QString BrowseForFolder(QWidget* owner, const QString& title, const QString& initial)
{
    const QString chosen = UserPrompts().FolderName(
        owner, title.isEmpty() ? QStringLiteral("Choose a folder") : title, initial);
    // cleanPath drops a trailing separator but keeps the root "/".
    return chosen.isEmpty() ? QString() : QDir::cleanPath(chosen);
}
