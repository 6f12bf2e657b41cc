#pragma once
// The program's main log, "vm.log": start and end, start-up problems, the
// shell's own events. Start-up opens it; until then it writes nothing.

class CLogFile;

CLogFile& MainLog();
