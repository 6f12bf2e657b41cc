/*
 * Answers the program's prompts when nobody sits at the screen. The object installs itself on
 * construction and puts the previous prompts back on destruction, so nested ones must end in
 * reverse order. Message boxes get their default answer, choosers are cancelled, and all text goes
 * to stderr, apart from a command's own output.
 */
#include "tools/vmtool/ConsolePrompts.h"

#include <cstdio>

namespace {

const char* AnswerName(int answer)
{
    switch (answer) {
    case IDYES: return "Yes";
    case IDNO: return "No";
    case IDCANCEL: return "Cancel";
    default: return "OK";
    }
}

void Print(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

QString Cancelled(const QString& title)
{
    Print(QStringLiteral("(%1: cancelled, nobody to choose)").arg(title));
    return {};
}

} // namespace

ConsolePrompts::ConsolePrompts() : m_previous(SetUserPrompts(this)) {}

ConsolePrompts::~ConsolePrompts()
{
    SetUserPrompts(m_previous);
}

int ConsolePrompts::MessageBox(QWidget*, const QString& text, const QString&, UINT type)
{
    // A Yes/No question that defaults to Yes prints its text followed by [Yes]; a box with a
    // single button prints the text alone.
    const int answer = DefaultAnswer(type);
    // A question shows the answer it was given.
    if (MessageBoxButtons(type).size() > 1)
        Print(text + QStringLiteral(" [") + QLatin1String(AnswerName(answer)) + u']');
    else
        Print(text);
    return answer;
}

QString ConsolePrompts::OpenFileName(QWidget*, const FileDialogRequest& request)
{
    return Cancelled(request.title);
}

QString ConsolePrompts::SaveFileName(QWidget*, const FileDialogRequest& request)
{
    return Cancelled(request.title);
}

QString ConsolePrompts::FolderName(QWidget*, const QString& title, const QString&)
{
    return Cancelled(title);
}

int ConsolePrompts::Choice(QWidget*, const QString& title, const QString&, const QStringList&, int)
{
    Cancelled(title);
    // Zero could be taken for the first entry, so -1 reports that nothing was chosen.
    return -1;
}
