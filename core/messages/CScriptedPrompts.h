#pragma once
// A prompt provider for tests and unattended runs: it answers from a queue
// of expected prompts, in order, and reports every prompt that was not
// expected (and every expected one that never came) as a failure. While it
// lives it is the provider in force.
//
//   CScriptedPrompts prompts;
//   prompts.ExpectMessageBox("Delete", IDYES);
//   ... code under test ...
//   EXPECT_TRUE(prompts.AllAnswered());

#include "core/messages/UserPrompts.h"

#include <deque>
#include <functional>
#include <optional>

class CScriptedPrompts final : public CUserPrompts
{
public:
    enum class Kind { MessageBox, OpenFile, SaveFile, SaveFileWithOptions, Folder, Choice };

    // What was put to the user: message box text or dialog title.
    struct Shown {
        Kind kind;
        QString text;
        QString caption; // message box caption, or the choice's label
        UINT type = 0;   // message box type
        SaveFileOptions options; // what a save dialog's options page showed
        FileDialogRequest request; // what a file dialog was asked
    };

    // \a onFailure receives each failure; by default it aborts the process
    // with the message, which fails a test loudly instead of hanging it.
    explicit CScriptedPrompts(std::function<void(const QString&)> onFailure = {});
    ~CScriptedPrompts() override;
    CScriptedPrompts(const CScriptedPrompts&) = delete;
    CScriptedPrompts& operator=(const CScriptedPrompts&) = delete;

    // \a textPart, when not empty, must occur in the message box text (or in
    // the choice's label).
    CScriptedPrompts& ExpectMessageBox(const QString& textPart, int answer);
    CScriptedPrompts& ExpectOpenFile(const QString& answer);
    CScriptedPrompts& ExpectSaveFile(const QString& answer);
    // The save dialog with its options page: the user chooses \a option and
    // leaves the rows' check boxes as \a checked (shorter: the rest stay).
    CScriptedPrompts& ExpectSaveFileWithOptions(const QString& answer, int option,
                                                std::vector<bool> checked = {});
    CScriptedPrompts& ExpectFolder(const QString& answer);
    CScriptedPrompts& ExpectChoice(const QString& labelPart, int answer);

    bool AllAnswered() const { return m_expected.empty(); }
    const std::vector<Shown>& History() const { return m_shown; }

    int MessageBox(QWidget* owner, const QString& text, const QString& caption,
                   UINT type) override;
    QString OpenFileName(QWidget* owner, const FileDialogRequest& request) override;
    QString SaveFileName(QWidget* owner, const FileDialogRequest& request) override;
    QString SaveFileNameWithOptions(QWidget* owner, const FileDialogRequest& request,
                                    SaveFileOptions& options) override;
    QString FolderName(QWidget* owner, const QString& title, const QString& initial) override;
    int Choice(QWidget* owner, const QString& title, const QString& label,
               const QStringList& items, int current) override;

private:
    struct Expected {
        Kind kind;
        QString textPart;
        QString text;
        int number = 0;
        std::vector<bool> checked;
    };
    // The next expectation when it matches what is shown, else nothing
    // after reporting the mismatch.
    std::optional<Expected> Take(const Shown& shown, const QString& matchText);
    void Fail(const QString& message) const;

    std::function<void(const QString&)> m_onFailure;
    std::deque<Expected> m_expected;
    std::vector<Shown> m_shown;
    CUserPrompts* m_previous = nullptr;
};
