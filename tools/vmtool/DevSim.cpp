// vmtool devsim DEVICE [OPTIONS]: runs a simulated device until it is
// interrupted (or for --seconds), printing where a program finds it and
// what happens to it. Each device is a line of the table below.

#include "tools/vmtool/Commands.h"

#include <cstdio>

namespace {

const struct {
    const char* name;
    int (*run)(const QStringList& args);
} kDevices[] = {
    {"rs232", DevSimRs232},
};

} // namespace

int DevSimCommand(const QStringList& args)
{
    const QString device = args.value(0);
    for (const auto& entry : kDevices) {
        if (device == QLatin1String(entry.name))
            return entry.run(args.mid(1));
    }
    std::fprintf(stderr, "vmtool devsim: unknown device \"%s\"; devices:", qPrintable(device));
    for (const auto& entry : kDevices)
        std::fprintf(stderr, " %s", entry.name);
    std::fprintf(stderr, "\n");
    return 2;
}
