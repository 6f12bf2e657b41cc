#pragma once
// Ids of the string-table texts of the acquisition drivers.

#include "platform/WinTypes.h"

constexpr UINT IDS_INCORRECT_BIOS = 116;          // "Incorrect bios version %x!"
constexpr UINT IDS_WRONG_PHOTIC_ENERGY = 119;     // "Wrong energy value for photic stimulator!"
constexpr UINT IDS_WRONG_PHOTIC_FREQUENCY = 120;  // "Wrong frequency value for photic stimulator!"
constexpr UINT IDS_DRIVER_LOADING_ERROR = 124;    // "Driver loading error!"
constexpr UINT IDS_DRV_NOT_CONNECTED = 193;       // state 0
constexpr UINT IDS_DRV_LOADING_CONFIG = 194;      // state 1
constexpr UINT IDS_DRV_CONFIG_LOADED = 195;       // state 2
constexpr UINT IDS_DRV_CALIBRATING = 196;         // state 3
constexpr UINT IDS_DRV_CALIBRATION_DONE = 197;    // state 4
constexpr UINT IDS_DRV_READY = 198;               // state 5
constexpr UINT IDS_DRV_WRITING_CONFIG = 199;      // state 6
constexpr UINT IDS_DRV_CONNECTION_ERROR = 200;    // state 7
constexpr UINT IDS_EDIT_PROPERTIES_RECORDING = 201;
constexpr UINT IDS_DRV_NO_LINK = 362;             // state 9
constexpr UINT IDS_DRV_NO_ADC_DATA = 363;         // state 10
constexpr UINT IDS_NO_DEVICE_TITLE = 39770;       // "No device found"
constexpr UINT IDS_NO_DEVICE_LOOKING = 39771;     // the window's first text
constexpr UINT IDS_NO_DEVICE_CANCEL = 39772;      // "Cancel"
