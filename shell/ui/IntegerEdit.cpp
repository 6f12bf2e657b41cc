/*
 * Both readers pass the edit's text to one parser with a range, the shorter one using the full
 * range of int, and leave a refusal to a shared helper.
 */
#include "shell/ui/IntegerEdit.h"

#include "core/messages/UserPrompts.h"
#include "core/strings/ResFormat.h"
#include "core/strings/StringTable.h"
#include "shell/SettingsText.h"
#include "shell/ui/SaveTablesFftStrings.h"

#include <QLineEdit>

#include <limits>

namespace {

// The result is false in every case, so a reader can report and fail in one return. Selecting the
// text lets the next key typed replace it.
bool Refuse(QLineEdit* edit, const QString& message)
{
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    edit->setFocus();
    edit->selectAll();
    return false;
}

} // namespace

bool ReadIntegerEdit(QLineEdit* edit, int& value)
{
    if (!SettingsText::ParseWholeNumber(edit->text(), value, std::numeric_limits<int>::min(),
                                        std::numeric_limits<int>::max()))
        return Refuse(edit, LoadStr(IDS_ENTER_INTEGER));
    return true;
}

bool ReadIntegerEdit(QLineEdit* edit, int& value, int minimum, int maximum)
{
    if (!SettingsText::ParseWholeNumber(edit->text(), value, minimum, maximum))
        return Refuse(edit, FormatResString(IDS_ENTER_INTEGER_RANGE, QString::number(minimum), QString::number(maximum)));
    return true;
}
