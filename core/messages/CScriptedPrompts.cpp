/*
 * Answers prompts from a queue: the Expect calls append entries, and each prompt method hands what
 * it was shown to Take, which records it and pops the front entry if kind and text match. A
 * mismatch goes to Fail; when the failure callback returns, the prompt gives its cancel answer.
 * The constructor puts the object in force and the destructor restores the provider it replaced,
 * so nested instances must be destroyed in reverse order of creation.
 */
#include "core/messages/CScriptedPrompts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const char* KindName(CScriptedPrompts::Kind kind)
{
    switch (kind) {
    case CScriptedPrompts::Kind::MessageBox: return "message box";
    case CScriptedPrompts::Kind::OpenFile: return "open-file dialog";
    case CScriptedPrompts::Kind::SaveFile: return "save-file dialog";
    case CScriptedPrompts::Kind::SaveFileWithOptions: return "save-file dialog with options";
    case CScriptedPrompts::Kind::Folder: return "folder dialog";
    case CScriptedPrompts::Kind::Choice: return "choice dialog";
    }
    return "prompt";
}

} // namespace

CScriptedPrompts::CScriptedPrompts(std::function<void(const QString&)> onFailure)
    : m_onFailure(std::move(onFailure))
{
    m_previous = SetUserPrompts(this);
}

CScriptedPrompts::~CScriptedPrompts()
{
    // Restored before the leftovers are reported, so a prompt raised by the failure callback goes
    // to the previous provider and not to this object as it is being destroyed.
    SetUserPrompts(m_previous);
    for (const Expected& e : m_expected)
        Fail(QStringLiteral("expected %1 \"%2\" was never shown")
                 .arg(QLatin1String(KindName(e.kind)), e.textPart));
}

void CScriptedPrompts::Fail(const QString& message) const
{
    // With a callback Fail returns, so callers must still produce an answer; without one it ends
    // the process at the first failure.
    if (m_onFailure) {
        m_onFailure(message);
        return;
    }
    std::fprintf(stderr, "Scripted prompts: %s\n", qPrintable(message));
    std::fflush(stderr);
    std::abort();
}

CScriptedPrompts& CScriptedPrompts::ExpectMessageBox(const QString& textPart, int answer)
{
    m_expected.push_back({Kind::MessageBox, textPart, {}, answer});
    return *this;
}

CScriptedPrompts& CScriptedPrompts::ExpectOpenFile(const QString& answer)
{
    // The empty text part is contained in every title, so only the kind is checked. An empty
    // answer plays a cancelled dialog.
    m_expected.push_back({Kind::OpenFile, {}, answer});
    return *this;
}

CScriptedPrompts& CScriptedPrompts::ExpectSaveFile(const QString& answer)
{
    m_expected.push_back({Kind::SaveFile, {}, answer});
    return *this;
}

CScriptedPrompts& CScriptedPrompts::ExpectSaveFileWithOptions(const QString& answer, int option,
                                                              std::vector<bool> checked)
{
    m_expected.push_back({Kind::SaveFileWithOptions, {}, answer, option, std::move(checked)});
    return *this;
}

CScriptedPrompts& CScriptedPrompts::ExpectFolder(const QString& answer)
{
    m_expected.push_back({Kind::Folder, {}, answer});
    return *this;
}

CScriptedPrompts& CScriptedPrompts::ExpectChoice(const QString& labelPart, int answer)
{
    m_expected.push_back({Kind::Choice, labelPart, {}, answer});
    return *this;
}

std::optional<CScriptedPrompts::Expected> CScriptedPrompts::Take(const Shown& shown,
                                                                 const QString& matchText)
{
    // Recorded before the checks, so the history also holds prompts that were not expected.
    m_shown.push_back(shown);
    const QString what = QStringLiteral("%1 \"%2\"").arg(QLatin1String(KindName(shown.kind)),
                                                          matchText);
    if (m_expected.empty()) {
        Fail(QStringLiteral("unexpected %1").arg(what));
        return std::nullopt;
    }
    // Only the front entry is compared; later ones are not searched. On a mismatch it stays
    // queued, so a later prompt can still take it, or the destructor reports it as never shown.
    if (m_expected.front().kind != shown.kind || !matchText.contains(m_expected.front().textPart)) {
        Fail(QStringLiteral("unexpected %1; the next expected was %2 \"%3\"")
                 .arg(what, QLatin1String(KindName(m_expected.front().kind)),
                      m_expected.front().textPart));
        return std::nullopt;
    }
    Expected next = m_expected.front();
    m_expected.pop_front();
    return next;
}

int CScriptedPrompts::MessageBox(QWidget*, const QString& text, const QString& caption, UINT type)
{
    const auto e = Take({Kind::MessageBox, text, caption, type}, text);
    if (!e)
        return CancelAnswer(type);
    const std::vector<int> buttons = MessageBoxButtons(type);
    // An expectation of IDYES for an MB_OKCANCEL box fails here, since its buttons are IDOK and
    // IDCANCEL. The entry has already left the queue by then.
    if (std::find(buttons.begin(), buttons.end(), e->number) == buttons.end()) {
        Fail(QStringLiteral("the answer %1 is not a button of message box \"%2\"")
                 .arg(e->number)
                 .arg(text));
        return CancelAnswer(type);
    }
    return e->number;
}

QString CScriptedPrompts::OpenFileName(QWidget*, const FileDialogRequest& request)
{
    const auto e = Take({Kind::OpenFile, request.title, {}, 0, {}, request}, request.title);
    return e ? e->text : QString();
}

QString CScriptedPrompts::SaveFileName(QWidget*, const FileDialogRequest& request)
{
    const auto e = Take({Kind::SaveFile, request.title, {}, 0, {}, request}, request.title);
    return e ? e->text : QString();
}

QString CScriptedPrompts::SaveFileNameWithOptions(QWidget*, const FileDialogRequest& request,
                                                 SaveFileOptions& options)
{
    // Copies the options as they were shown, before the scripted choice below changes them.
    Shown shown{Kind::SaveFileWithOptions, request.title, {}, 0, options, request};
    const auto e = Take(shown, request.title);
    if (!e)
        return QString();
    if (e->text.isEmpty())
        return QString(); // cancelled: nothing chosen
    options.option = e->number;
    // Stops at the shorter list: one scripted value for three rows sets the first row and leaves
    // the other two, and surplus values are ignored.
    for (size_t i = 0; i < e->checked.size() && i < options.rows.size(); ++i)
        options.rows[i].checked = e->checked[i];
    return e->text;
}

QString CScriptedPrompts::FolderName(QWidget*, const QString& title, const QString&)
{
    const auto e = Take({Kind::Folder, title, {}, 0}, title);
    return e ? e->text : QString();
}

int CScriptedPrompts::Choice(QWidget*, const QString& title, const QString& label,
                             const QStringList& items, int)
{
    const auto e = Take({Kind::Choice, title, label, 0}, label);
    if (!e)
        return -1;
    // With three items -1 to 2 are accepted, -1 being the scripted cancel; 3 is reported.
    if (e->number < -1 || e->number >= items.size()) {
        Fail(QStringLiteral("the answer %1 is not an item of choice \"%2\"").arg(e->number).arg(label));
        return -1;
    }
    return e->number;
}
