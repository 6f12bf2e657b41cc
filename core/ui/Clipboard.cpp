/*
 * Reads and writes the clipboard's text through Qt, which has a clipboard only in a GUI
 * application.
 */
#include "core/ui/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

static QClipboard* TheClipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? QGuiApplication::clipboard()
               : nullptr;
}

bool CopyTextToClipboard(const QString& text, bool emptyFirst)
{
    QClipboard* clipboard = TheClipboard();
    if (!clipboard)
        return false;
    auto* data = new QMimeData;
    // setMimeData replaces the whole clipboard content, so other formats survive only if copied
    // into the new data first.
    if (!emptyFirst) {
        if (const QMimeData* old = clipboard->mimeData()) {
            for (const QString& format : old->formats())
                data->setData(format, old->data(format));
        }
    }
    data->setText(text);
    // The clipboard takes ownership of data.
    clipboard->setMimeData(data);
    return true;
}

QString GetClipboardText()
{
    QClipboard* clipboard = TheClipboard();
    return clipboard ? clipboard->text() : QString();
}
