#pragma once
// The HID amplifier's configuration file (".rom"): the configuration in
// the binary archive, after a 32-bit schema number 1.

class CArchive;
struct CHid4Config;

/// Stores \a config, or loads it: \a config is replaced only once the whole
/// record was read, keeping at most 4 frequencies and 128 channels. Another
/// schema raises CArchiveException badSchema with the archive's file name
/// (the caller says IDS_WRONG_FILE_SCHEMA); damaged input raises the
/// archive's own exceptions.
void SerializeConfig(CArchive& ar, CHid4Config& config);
