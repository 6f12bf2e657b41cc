#pragma once
// Ids of the string-table texts of recording and storage.

#include "platform/WinTypes.h"

// Units of the patient's age, by the plural form of the number (Russian
// grammar: 1, 2 to 4, the rest).
constexpr UINT IDS_AGE_YEAR = 151;
constexpr UINT IDS_AGE_YEARS_FEW = 152;
constexpr UINT IDS_AGE_YEARS_MANY = 153;
constexpr UINT IDS_AGE_MONTH = 389;
constexpr UINT IDS_AGE_MONTHS_FEW = 390;
constexpr UINT IDS_AGE_MONTHS_MANY = 391;
constexpr UINT IDS_AGE_DAY = 392;
constexpr UINT IDS_AGE_DAYS_FEW = 393;
constexpr UINT IDS_AGE_DAYS_MANY = 394;
constexpr UINT IDS_TIME = 130;                    // the save history's columns
constexpr UINT IDS_COMMENT = 131;
constexpr UINT IDS_FILE_STRUCTURE = 158;          // the file-structure window's caption
constexpr UINT IDS_NO_DISK_ROOM = 185;            // "Not enough disk room in "%s""
constexpr UINT IDS_FILE_NOT_FOUND = 213;          // "%s": the path
constexpr UINT IDS_OPEN_LOST_SHARE = 216;         // "%d%%": the share lost
constexpr UINT IDS_SAVE_HISTORY = 259;            // the save history window's title
// What made a save, in the save history.
constexpr UINT IDS_HISTORY_SAVED_BY_USER = 261;
constexpr UINT IDS_HISTORY_RESTORED = 262;
constexpr UINT IDS_HISTORY_SAVED_AT_STOP = 263;
constexpr UINT IDS_HISTORY_RESTORED_TO = 264;     // "%d": the version
constexpr UINT IDS_HISTORY_PREVIOUS = 265;        // the column of the parent save
constexpr UINT IDS_OPENED_READ_ONLY = 266;
constexpr UINT IDS_LEGACY_SAVE_AS = 280;          // "%s": the older file, "%s": the new name
// Undo step names in pairs: the Undo text, then the Redo text.
constexpr UINT IDS_UNDO_DELETE_EEG = 337;
constexpr UINT IDS_REDO_DELETE_EEG = 338;
constexpr UINT IDS_UNDO_DELETE_INTERVAL = 339;
constexpr UINT IDS_REDO_DELETE_INTERVAL = 340;
constexpr UINT IDS_UNDO_DELETE_EVENT = 341;
constexpr UINT IDS_REDO_DELETE_EVENT = 342;
constexpr UINT IDS_UNDO_MODIFY_EVENT = 343;
constexpr UINT IDS_REDO_MODIFY_EVENT = 344;
constexpr UINT IDS_UNDO_RECORD = 345;
constexpr UINT IDS_REDO_RECORD = 346;
constexpr UINT IDS_UNDO_SWITCH_VERSION = 347;
constexpr UINT IDS_REDO_SWITCH_VERSION = 348;
constexpr UINT IDS_UNDO_INSERT_EVENT = 349;
constexpr UINT IDS_REDO_INSERT_EVENT = 350;
constexpr UINT IDS_UNDO_CREATE_INTERVAL = 351;
constexpr UINT IDS_REDO_CREATE_INTERVAL = 352;
constexpr UINT IDS_UNDO_PATIENT_INFO = 353;
constexpr UINT IDS_REDO_PATIENT_INFO = 354;
constexpr UINT IDS_UNDO_IMPORT_EVENTS = 365;
constexpr UINT IDS_REDO_IMPORT_EVENTS = 366;
constexpr UINT IDS_UNDO_DELETE_CHUNK = 396;
constexpr UINT IDS_REDO_DELETE_CHUNK = 397;
constexpr UINT IDS_FILE_SAVING = 358;              // the save's progress title
constexpr UINT IDS_NO_SPACE_TO_SAVE = 359;         // then the path and the sizes
constexpr UINT IDS_SAVE_ALL_VIDEO = 2748;         // the save dialog's video options
constexpr UINT IDS_SAVE_NO_VIDEO = 2749;
constexpr UINT IDS_SAVE_INTERVAL_VIDEO = 2750;
constexpr UINT IDS_EEG_FILE_FILTER = 3244;
constexpr UINT IDS_CANT_START_RECORDER = 39300;   // no driver, or an empty hookup
constexpr UINT IDS_RECORD_ALREADY_OPEN = 39301;   // a second record was refused
constexpr UINT IDS_RECORD_WRITE_FAILED = 39302;   // %1 the file, %2 the reason
constexpr UINT IDS_DEVICE_SILENT = 39303;         // no frames within the start wait
constexpr UINT IDS_CANT_SAVE_TO = 39310;          // %1 the target, %2 the reason
constexpr UINT IDS_SAVE_TARGET_IN_USE = 39311;    // %1 the target
constexpr UINT IDS_CANT_OPEN_VIDEO = 39312;       // %1 the time, %2 the video file
constexpr UINT IDS_PROGRESS_CAPTION = 39313;
constexpr UINT IDS_PROGRESS_CANCEL = 39314;
constexpr UINT IDS_TIME_LEFT = 39315;             // "%d:%02d": minutes, seconds
constexpr UINT IDS_EVENTS_FILTER = 39316;
constexpr UINT IDS_CANT_OPEN_FILE = 39317;        // "%s": the path
constexpr UINT IDS_EVENTS_OF_OTHER_RECORD = 39318;
constexpr UINT IDS_EVENTS_FILE_DAMAGED = 39319;   // %1 the path
constexpr UINT IDS_EVENTS_NO_RECORD = 39320;
constexpr UINT IDS_JOURNAL_SET_ASIDE = 39321;     // %1 the journal, %2 where it was kept
constexpr UINT IDS_OLDER_FILE_NOT_WRITTEN = 39322; // %1 the target
constexpr UINT IDS_JOURNAL_FELL_BACK = 39323;     // %1 the journal, %2 the copy kept
constexpr UINT IDS_REPAIRED_VIDEO_LACKS = 39327;  // %1 the video file, %2 the samples left out
constexpr UINT IDS_START_TIME_CHANGE = 39330;     // %1 the old start, %2 the new one
constexpr UINT IDS_SAVE_OPTIONS_SAME_NAME = 39331;
constexpr UINT IDS_UNDO_DELETE_VIDEO = 39332;
constexpr UINT IDS_REDO_DELETE_VIDEO = 39333;
constexpr UINT IDS_SAVE_AS_TITLE = 39334;
constexpr UINT IDS_SAVE_INTERVALS_LABEL = 39335;  // above the save dialog's interval list
constexpr UINT IDS_START_TIME_NOT_DATE = 39336;   // %1 the text typed
constexpr UINT IDS_REBUILT_CAPTION = 39337;       // after the name of a record rebuilt from its journal
constexpr UINT IDS_JOURNAL_SET_ASIDE_WHY = 39338; // %1 the journal, %2 where it was kept, %3 the reason
// The record cache window.
constexpr UINT IDS_RECORD_CACHE_TITLE = 39340;
constexpr UINT IDS_RECORD_CACHE_FILE = 39341;     // the list's columns
constexpr UINT IDS_RECORD_CACHE_START = 39342;
constexpr UINT IDS_RECORD_CACHE_DURATION = 39343;
constexpr UINT IDS_RECORD_CACHE_CREATE = 39344;   // the button
constexpr UINT IDS_RECORD_CACHE_NO_INFO = 39345;  // the info text before a selection
constexpr UINT IDS_RECORD_CACHE_INFO = 39346;     // %1 the duration, %2 the megabytes
constexpr UINT IDS_RECORD_CACHE_VIDEO_SIZE = 39347; // %1 the megabytes of video
constexpr UINT IDS_READING_RECORD_CACHE = 39348;  // the progress title
constexpr UINT IDS_NEWER_CONTAINER = 39400;       // %1 the path
constexpr UINT IDS_NO_COMPLETE_SAVE = 39401;      // after "Failed to open document." and the path
constexpr UINT IDS_LAST_SAVE_UNFINISHED = 39402;  // %1 the record file
constexpr UINT IDS_LAST_SAVE_UNFINISHED_JOURNAL = 39403; // %1 the record file
constexpr UINT IDS_NEW_EEG_CAPTION = 61534;       // "New EEG": the caption of an unnamed record
constexpr UINT IDS_NEW_EEG = 61554;               // "New EEG": its title and proposed file name
constexpr UINT IDS_FAILED_TO_OPEN_DOC = 61697;
constexpr UINT IDS_UNEXPECTED_FORMAT = 61728;
constexpr UINT IDS_NOT_FOUND = 61858;             // "%1 was not found."
