// vmtool desktop-files: the desktop entry, the record file type and the
// program's icons in the freedesktop places of an install prefix.

#include "core/strings/StringIds.h"
#include "core/strings/StringTable.h"
#include "shell/FileTypes.h"
#include "shell/ShellStrings.h"
#include "tools/vmtool/Commands.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Calls WriteFiles first and then draws the PNG icons from the SVG found below the same share
// folder, so the two steps cannot change places. Returns 2 for wrong usage, 1 when something
// cannot be written and 0 otherwise; what was written before a failure stays.
int DesktopFilesCommand(const QStringList& args)
{
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: vmtool desktop-files SHARE_FOLDER PROGRAM\n");
        return 2;
    }
    const QString& share = args[0];
    if (!FileTypes::WriteFiles(share, args[1], LoadStr(IDS_APP_TITLE), LoadStr(IDS_FILE_TYPE))) {
        std::fprintf(stderr, "vmtool: cannot write the desktop files below %s\n", qPrintable(share));
        return 1;
    }
    // Pictures of fixed sizes for desktops that take no scalable icon.
    QSvgRenderer svg(share + QStringLiteral("/icons/hicolor/scalable/apps/") + FileTypes::kIconName
                     + QStringLiteral(".svg"));
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so without this the parts the SVG leaves unpainted
        // would show leftover memory.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        svg.render(&painter);
        // Painting has to be finished before the image is saved below.
        painter.end();
        // One argument fills both places: size 48 gives icons/hicolor/48x48/apps.
        const QString folder = share + QStringLiteral("/icons/hicolor/%1x%1/apps").arg(size);
        if (!QDir().mkpath(folder) || !image.save(folder + u'/' + FileTypes::kIconName + QStringLiteral(".png"))) {
            std::fprintf(stderr, "vmtool: cannot write the icon in %s\n", qPrintable(folder));
            return 1;
        }
    }
    std::printf("%s: %s, %s, icons\n", qPrintable(share), qPrintable(FileTypes::kDesktopFile),
                qPrintable(FileTypes::kMimeType));
    return 0;
}
