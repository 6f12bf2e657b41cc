#pragma once
// The subcommands of vmtool. Each lives in a source file of its own and has
// one line in the table of main.cpp.

#include <QStringList>

// Every command gets its own arguments (without its name) and returns the
// process exit code.
int RenderDemoCommand(const QStringList& args);
