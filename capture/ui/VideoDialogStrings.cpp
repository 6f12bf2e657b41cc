/*
 * Builds the OK and Cancel button row for a dialog, with texts from the string table and its
 * signals tied to the dialog's accept and reject.
 */
#include "capture/ui/VideoDialogStrings.h"

#include "core/strings/StringTable.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

QDialogButtonBox* MakeOkCancel(QDialog* dialog)
{
    // The dialog is the parent and so deletes the box.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(LoadStr(IDS_VIDEO_DLG_OK));
    buttons->button(QDialogButtonBox::Cancel)->setText(LoadStr(IDS_VIDEO_DLG_CANCEL));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}
