// vmtool dump FILE: prints what a record file holds, by the file's kind.

#include "tools/vmtool/Commands.h"

#include <cstdio>

int DumpCommand(const QStringList& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: vmtool dump FILE.tarvik_eeg\n");
        return 2;
    }
    const QString& path = args[0];
    if (path.endsWith(QLatin1String(".tarvik_eeg"), Qt::CaseInsensitive))
        return DumpContainer(path);
    std::fprintf(stderr, "vmtool dump: unknown kind of file %s\n", path.toUtf8().constData());
    return 2;
}
