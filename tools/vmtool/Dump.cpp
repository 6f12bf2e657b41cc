// vmtool dump FILE: prints what the program reads from a stored file,
// chosen by the file's kind.

#include "tools/vmtool/Commands.h"

#include "platform/compound/CCompoundStorage.h"

#include <cstdio>

int DumpCommand(const QStringList& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: vmtool dump FILE\n");
        return 2;
    }
    const QString& path = args.front();
    if (CCompoundStorage::IsCompoundFile(path))
        return DumpLegacyFile(path);
    std::fprintf(stderr, "vmtool dump: %s is no file of a kind this tool reads\n",
                 qPrintable(path));
    return 1;
}
