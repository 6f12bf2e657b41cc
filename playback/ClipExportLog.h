#pragma once
// The clip export's log, "WndVideoClipExport.log" (not echoed: a line per
// preview position would flood standard output).

class CLogFile;

CLogFile& ClipExportLog();
