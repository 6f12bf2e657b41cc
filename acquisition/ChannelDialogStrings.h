#pragma once
// String-table ids of the EEG properties dialog and the model A
// amplifier's channels dialog.

#include "platform/WinTypes.h"

// Given ids.
constexpr UINT IDS_SCHEMA_OVERWRITE = 160; // "Parameters with such a name already exits. ..."
constexpr UINT IDS_SCHEMA_MODIFIED = 183;  // "%s (modified)"
constexpr UINT IDS_SCHEMA_CURRENT = 184;   // "%s (current)"
constexpr UINT IDS_SAVE_PARAMETERS_AS = 207;
constexpr UINT IDS_BANDWIDTH_35 = 298;
constexpr UINT IDS_BANDWIDTH_70 = 299;
constexpr UINT IDS_BANDWIDTH_140 = 300;

// The EEG properties dialog.
constexpr UINT IDS_SCHEMA_NAME_REFUSED = 40800; // a "\" or a control character in a name
constexpr UINT IDS_EEG_PROPERTIES = 40801;
constexpr UINT IDS_EEG_ELECTRODES = 40802;
constexpr UINT IDS_EEG_ELECTRODE_NAMES = 40803;
constexpr UINT IDS_EEG_SAVE = 40804;
constexpr UINT IDS_EEG_DELETE = 40805;
constexpr UINT IDS_EEG_SCHEMA_NAME = 40806;
constexpr UINT IDS_EEG_BANDWIDTH = 40807;
constexpr UINT IDS_EEG_SAVED_SCHEMAS = 40808;

// The channels dialog: what it refuses.
constexpr UINT IDS_CHCFG_NOT_INTEGER = 40820;
constexpr UINT IDS_CHCFG_NOT_NUMBER = 40821;
constexpr UINT IDS_CHCFG_NOT_FLAGS = 40822;
constexpr UINT IDS_CHCFG_BAD_POSITION = 40823;
// Its caption and controls.
constexpr UINT IDS_CHCFG_TITLE = 40830;
constexpr UINT IDS_CHCFG_SERIES = 40831;
constexpr UINT IDS_CHCFG_NCHANNEL = 40832;
constexpr UINT IDS_CHCFG_SERIAL = 40833;
constexpr UINT IDS_CHCFG_ADC_UV = 40834;
constexpr UINT IDS_CHCFG_ADC_KOHM = 40835;
constexpr UINT IDS_CHCFG_ADC_UV_ECG = 40836;
constexpr UINT IDS_CHCFG_ADC_KOHM_ECG = 40837;
constexpr UINT IDS_CHCFG_ALLOWED = 40838;
constexpr UINT IDS_CHCFG_COL_ADC = 40839;
constexpr UINT IDS_CHCFG_COL_IMP = 40840;
constexpr UINT IDS_CHCFG_COL_XY = 40841;
constexpr UINT IDS_CHCFG_REF = 40842;
constexpr UINT IDS_CHCFG_ECG = 40843;
constexpr UINT IDS_CHCFG_DISCHARGE = 40844;
constexpr UINT IDS_CHCFG_COMMON_GAIN = 40845;
constexpr UINT IDS_CHCFG_POWER_ON = 40846;
constexpr UINT IDS_CHCFG_POWER_OFF = 40847;
constexpr UINT IDS_CHCFG_SEARCH = 40848;
constexpr UINT IDS_CHCFG_OUT_OF_DATE = 40849;
