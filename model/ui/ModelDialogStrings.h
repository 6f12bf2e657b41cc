#pragma once
// String-table ids of the texts of the recording model's dialogs: captions,
// labels and buttons.

#include "platform/WinTypes.h"

constexpr UINT IDS_DLG_OK = 39150;
constexpr UINT IDS_DLG_CANCEL = 39151;

// The trace properties dialog.
constexpr UINT IDS_TRACE_PROPERTIES = 39152;
constexpr UINT IDS_TRACE_FIRST = 39153;
constexpr UINT IDS_TRACE_SECOND = 39154;
constexpr UINT IDS_TRACE_SENSITIVITY = 39155;
constexpr UINT IDS_TRACE_HIGH_PASS = 39156;
constexpr UINT IDS_TRACE_LOW_PASS = 39157;
constexpr UINT IDS_TRACE_COLOR = 39158;
constexpr UINT IDS_TRACE_NAME = 39159;

// The electrode names dialog.
constexpr UINT IDS_ELECTRODE_NAMES = 39160;

// The event dialog.
constexpr UINT IDS_EVENT = 39163;
constexpr UINT IDS_EVENT_TEXT = 39164;
constexpr UINT IDS_EVENT_COMMENT = 39165;

// The patient summary dialog and its calendar.
constexpr UINT IDS_PATIENT_SUMMARY = 39166;
constexpr UINT IDS_PATIENT_FAMILY = 39167;
constexpr UINT IDS_PATIENT_FIRST = 39168;
constexpr UINT IDS_PATIENT_SECOND = 39169;
constexpr UINT IDS_PATIENT_BIRTHDAY = 39170; // the group of day, month and year
constexpr UINT IDS_PATIENT_DAY = 39171;
constexpr UINT IDS_PATIENT_MONTH = 39172;
constexpr UINT IDS_PATIENT_YEAR = 39173;
constexpr UINT IDS_PATIENT_MALE = 39174;
constexpr UINT IDS_PATIENT_FEMALE = 39175;
constexpr UINT IDS_PATIENT_LEFTHANDED = 39176;
constexpr UINT IDS_PATIENT_ID = 39177;
constexpr UINT IDS_PATIENT_SUMMARY_TEXT = 39178;
constexpr UINT IDS_PATIENT_RECORD_TIME = 39179;
constexpr UINT IDS_PATIENT_COPY = 39180;
constexpr UINT IDS_PATIENT_PASTE = 39181;
constexpr UINT IDS_PATIENT_CALENDAR_BUTTON = 39182;
constexpr UINT IDS_PATIENT_GENERATE = 39183;
constexpr UINT IDS_CALENDAR = 39184;
constexpr UINT IDS_BIRTHDAY_AFTER_TODAY = 39185;

// The montage editor.
constexpr UINT IDS_MONTAGE_EDITOR = 39421;
constexpr UINT IDS_MONTAGE_ADD = 39422;
constexpr UINT IDS_MONTAGE_PROPERTIES = 39423;
constexpr UINT IDS_MONTAGE_DELETE = 39424;
constexpr UINT IDS_MONTAGE_SAVE_VARIANT = 39425;
constexpr UINT IDS_MONTAGE_MAKE_TEST = 39426;
