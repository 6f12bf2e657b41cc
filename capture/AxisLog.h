#pragma once
// The log that a network camera's receivers and control share, "Axis.log".

class CLogFile;

CLogFile& AxisLog();
