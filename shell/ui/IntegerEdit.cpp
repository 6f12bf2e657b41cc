#include "shell/ui/IntegerEdit.h"

#include "core/messages/UserPrompts.h"
#include "core/strings/ResFormat.h"
#include "core/strings/StringTable.h"
#include "shell/ui/SaveTablesFftStrings.h"

#include <QLineEdit>

namespace {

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
    bool ok = false;
    const int read = edit->text().trimmed().toInt(&ok);
    if (!ok)
        return Refuse(edit, LoadStr(IDS_ENTER_INTEGER));
    value = read;
    return true;
}

bool ReadIntegerEdit(QLineEdit* edit, int& value, int minimum, int maximum)
{
    bool ok = false;
    const int read = edit->text().trimmed().toInt(&ok);
    if (!ok || read < minimum || read > maximum)
        return Refuse(edit, FormatResString(IDS_ENTER_INTEGER_RANGE, QString::number(minimum), QString::number(maximum)));
    value = read;
    return true;
}
