#pragma once
// Ids of the string-table texts of the HID amplifier's configuration.

#include "platform/WinTypes.h"

constexpr UINT IDS_CALIBRATION_TIMEOUT = 190;   // "Unable to calibrate device"
constexpr UINT IDS_CALIBRATION_SUSPICIOUS = 191; // gains more than 10% off the factory scale
constexpr UINT IDS_EEPROM_ERROR = 39250;         // "EEPROM ERROR"
constexpr UINT IDS_EEPROM_WRONG_FORMAT = 39251;  // "EEPROM WRONG FORMAT"
constexpr UINT IDS_WRONG_INIT_CONFIG_ID = 39252; // "Wrong ID for InitConfig!"
constexpr UINT IDS_WRONG_FILE_SCHEMA = 39253;    // "Wrong file schema number"
// Errors of the configuration text; "%d" inserts, in printf form.
constexpr UINT IDS_IMPORT_NCHANNEL = 39254;
constexpr UINT IDS_IMPORT_IMP_FREQS = 39255;       // n_imp_freq
constexpr UINT IDS_IMPORT_FIELD_COUNT = 39256;     // line index
constexpr UINT IDS_IMPORT_CHANNEL_NUMBER = 39257;  // line index
constexpr UINT IDS_IMPORT_CHANNEL_RANGE = 39258;   // nchannel
constexpr UINT IDS_IMPORT_X = 39259;               // channel
constexpr UINT IDS_IMPORT_Y = 39260;               // channel
constexpr UINT IDS_IMPORT_UV_TRIM = 39261;         // channel
constexpr UINT IDS_IMPORT_KOHM_TRIM = 39262;       // channel
constexpr UINT IDS_IMPORT_IMP_FREQ_INDEX = 39263;  // channel
constexpr UINT IDS_IMPORT_CHANNEL_MISSING = 39264; // channel
constexpr UINT IDS_IMPORT_N_IMP_FREQ = 39265;      // n_imp_freq
// Configurations the amplifier's memory cannot hold.
constexpr UINT IDS_EEPROM_TOO_LARGE = 39266;       // bytes needed
constexpr UINT IDS_EEPROM_NAME_TOO_LONG = 39267;   // channel
constexpr UINT IDS_EEPROM_TOO_MANY_CHANNELS = 39268; // channel count
constexpr UINT IDS_SWITCH_ON_MONITOR_FIRST = 39269; // impedance check with no channel
constexpr UINT IDS_CONFIGURATED = 39270;            // "Configurated!"
// The model A amplifier's memory.
constexpr UINT IDS_MODELA_WRONG_NCHNL = 40100;      // "Wrong nchnl in eeprom %d!"
constexpr UINT IDS_MODELA_CANT_INIT = 40101;        // "Can't init eeprom with %d channels!"
// The HID amplifier's service dialog.
constexpr UINT IDS_HID4_CONFIG_TITLE = 40102;
constexpr UINT IDS_HID4_WRITE_EEPROM = 40103;
constexpr UINT IDS_HID4_READ_EEPROM = 40104;
constexpr UINT IDS_HID4_CALIBRATOR = 40105;
constexpr UINT IDS_HID4_DISCHARGE_HP = 40106;
constexpr UINT IDS_HID4_SUBTRACT_CT = 40107;
constexpr UINT IDS_HID4_CROSS_TALK = 40108;
constexpr UINT IDS_HID4_INIT_20 = 40109;
constexpr UINT IDS_HID4_INIT_25 = 40110;
constexpr UINT IDS_HID4_INIT_35 = 40111;
constexpr UINT IDS_HID4_INIT_50 = 40112;
constexpr UINT IDS_HID4_INIT_16A = 40113;
constexpr UINT IDS_HID4_INIT_20A = 40114;
constexpr UINT IDS_HID4_DEFAULT_CALIB = 40115;
constexpr UINT IDS_HID4_LOAD = 40116;
constexpr UINT IDS_HID4_SAVE = 40117;
constexpr UINT IDS_HID4_ROM_FILTER = 40118; // "EEPROM Files (*.rom)|*.rom|All Files (*.*)|*.*||"
constexpr UINT IDS_HID4_CANCEL = 40119;
