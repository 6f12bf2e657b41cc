#pragma once
// "Wave.log": the log of sound capture and playback.

class CLogFile;

CLogFile& WaveLog();
