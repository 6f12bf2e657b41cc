#pragma once
// Command ids of menus, toolbars and shortcuts. They keep their historic
// values: stored shortcut tables and toolbar layouts refer to them, and the
// string table holds each command's prompt under the same id.

#include "platform/WinTypes.h"

// In command lists, 0 stands for a separator.
constexpr UINT ID_SEPARATOR = 0;

constexpr UINT ID_SELECT_MONTAGE = 32799;

// Ids from here up are the window system's own commands; menus leave them
// alone when nothing handles them.
constexpr UINT ID_SYSTEM_COMMAND_FIRST = 0xF000;

// Application commands.
constexpr UINT ID_FILE_NEW = 57600;
constexpr UINT ID_FILE_OPEN = 57601;
constexpr UINT ID_FILE_PRINT_SETUP = 57606;
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_FILE_NEW_RECORD = 32915;
constexpr UINT ID_TOGGLE_DRAW_MODE = 32999;
constexpr UINT ID_TOGGLE_VERTICAL_SYNC = 33003;
constexpr UINT ID_RECORD_CACHE = 33890;

// Document commands.
constexpr UINT ID_FILE_CLOSE = 57602;
constexpr UINT ID_FILE_SAVE = 57603;
constexpr UINT ID_FILE_SAVE_AS = 57604;
constexpr UINT ID_PATIENT_INFO = 32857;
constexpr UINT ID_FILE_STRUCTURE = 33112;

// View commands of printing.
constexpr UINT ID_FILE_PRINT = 57607;
constexpr UINT ID_FILE_PRINT_DIRECT = 57608;
constexpr UINT ID_FILE_PRINT_PREVIEW = 57609;
constexpr UINT ID_EDIT_UNDO = 57643;
constexpr UINT ID_EDIT_REDO = 57644;
constexpr UINT ID_IMPORT_EVENTS = 33901;
constexpr UINT ID_EXPORT_EVENTS = 33902;

// Events of the patient's states, as the EEG view inserts them.
constexpr UINT ID_EVENT_AWAKE = 32814;
constexpr UINT ID_EVENT_SLEEP = 32815;
constexpr UINT ID_EVENT_DROWSY = 32827;
constexpr UINT ID_EVENT_EYES_OPEN = 32860;
constexpr UINT ID_EVENT_EYES_CLOSED = 32861;
constexpr UINT ID_EVENT_HYPERVENTILATION = 32862;

// The EEG view's own commands and its context menus.
constexpr UINT ID_VIEW_ENTER = 32812;
constexpr UINT ID_EEG_MONITOR = 32817;
constexpr UINT ID_EEG_RECORD = 32818;
constexpr UINT ID_EEG_STOP = 32819;
constexpr UINT ID_VIEW_TEST_PATIENT_BUTTON = 33000;
constexpr UINT ID_TRACE_HIDE = 253;             // "Mark %s as hidden"
constexpr UINT ID_TRACE_EDIT = 254;             // "Edit trace %s"
constexpr UINT ID_TRACE_EDIT_MONTAGE = 255;     // "Edit montage %s"
constexpr UINT ID_VIEW_TRACE_LABELS = 32842;
constexpr UINT ID_VIEW_HIDDEN_TRACES = 33072;
constexpr UINT ID_VIEW_SYNCHRO = 33073;
constexpr UINT ID_VIEW_TIME_LABELS = 33074;
constexpr UINT ID_VIEW_NOTCH50 = 33872;
constexpr UINT ID_VIEW_REJECT50 = 4130;         // the notch as a workstation setting
constexpr UINT ID_VIEW_DISCHARGE_FILTERS = 4131;
constexpr UINT ID_VIEW_CALIBRATION = 33831;     // the amplifier's calibration signal
constexpr UINT ID_VIEW_PEAK_TO_PEAK = 360;
constexpr UINT ID_VIEW_MAX_MIN = 33873;          // the peak-to-peak values, master toolbar
constexpr UINT ID_VIEW_MEAN_OFFSETS = 33874;
constexpr UINT ID_VIEW_SCALE_MARKER = 33894;
constexpr UINT ID_VIEW_FULL_SCREEN = 32845;
constexpr UINT ID_ANALYSIS_SHOW = 4146;
constexpr UINT ID_ANALYSIS_HIDE = 4149;
constexpr UINT ID_ANALYSIS_MAPS = 4151;
constexpr UINT ID_ANALYSIS_SPECTRA = 4152;
constexpr UINT ID_ANALYSIS_VALUES = 4154;
constexpr UINT ID_ANALYSIS_SETUP = 240;
constexpr UINT ID_ANALYSIS_COPY = 32907;
constexpr UINT ID_EVENT_INSERT_MENU = 33859;    // the "Insert event" popup's name
constexpr UINT ID_EVENT_NEW = 4160;             // "New event..." of that popup
constexpr UINT ID_EVENT_TEMPLATE_FIRST = 4161;  // the popup's templates, 20 at most
constexpr UINT ID_EVENT_TEMPLATE_LAST = 4180;
constexpr UINT ID_EVENT_INSERT = 33094;
constexpr UINT ID_EVENT_RENAME = 33092;
constexpr UINT ID_COPY_EVENT_LIST = 333;
constexpr UINT ID_WINDOW_EVENTS_SUMMARY = 33904;
constexpr UINT ID_EXPORT_EVENTS_SUMMARY = 33905;
constexpr UINT ID_EVENT_EDIT = 33877;
constexpr UINT ID_EVENT_DELETE = 33095;
constexpr UINT ID_INTERVAL_CREATE = 33085;
constexpr UINT ID_INTERVAL_DELETE = 33086;
constexpr UINT ID_INTERVAL_RENAME = 33087;
constexpr UINT ID_EXPORT_INTERVALS_SUMMARY = 33907;
constexpr UINT ID_INTERVALS_LIST = 3037;        // the intervals list window's list control
// The selection's commands.
constexpr UINT ID_EDIT_SELECT_ALL = 57642;
constexpr UINT ID_EDIT_COPY = 57634;
constexpr UINT ID_COPY_TO_FILE = 32906;
constexpr UINT ID_DELETE_SELECTION = 32801;
constexpr UINT ID_EDIT_DELETE = 32980;          // the Delete key
constexpr UINT ID_INVERT_SELECTION = 33892;
constexpr UINT ID_NEW_FROM_SELECTION = 33891;
constexpr UINT ID_EXPORT_EDF = 33903;
constexpr UINT ID_REVIEW_PROGRAM = 32922;       // the review program of the Utilities menu
constexpr UINT ID_PLAYER_FIRST = 33063;         // 33063 + camera: a camera's player
constexpr UINT ID_VIDEO_CAPTURE = 33032;        // 33032 + camera: a camera's capture window
constexpr UINT ID_VIDEO_CLIP = 33105;           // the clip export window of the selection
constexpr UINT ID_DELETE_VIDEO = 32998;         // delete the video inside the selection

// The controls of the view toolbar, named by the commands they send; the
// main window owns them and the active view drives them.
constexpr UINT ID_COMBO_MONTAGE = 32794;
constexpr UINT ID_COMBO_SENSITIVITY = 32796;
constexpr UINT ID_COMBO_SPEED = 32797;
constexpr UINT ID_COMBO_LOWPASS = 32834;
constexpr UINT ID_COMBO_HIGHPASS = 32844;

// The events list window's list control and the add-event list's
// notifications: a template to insert now, and taking back the last
// insertion.
constexpr UINT ID_EVENTS_LIST = 276;
constexpr UINT NM_ADD_EVENT_INSERT = 1080;
constexpr UINT NM_ADD_EVENT_UNDO = 1081;

// The EEG view's keys that it looks up itself: moving along the record,
// its scales, and the keys that act while held.
constexpr UINT ID_NAV_TO_START = 282;           // "Navigation Forward" (Left)
constexpr UINT ID_NAV_TO_END = 283;             // "Navigation Backward" (Right)
constexpr UINT ID_SPEED_UP = 284;
constexpr UINT ID_SPEED_DOWN = 285;
constexpr UINT ID_HIGHPASS_UP = 286;
constexpr UINT ID_HIGHPASS_DOWN = 287;
constexpr UINT ID_SENSITIVITY_UP = 288;
constexpr UINT ID_SENSITIVITY_DOWN = 289;
constexpr UINT ID_PAGE_BACK = 290;
constexpr UINT ID_PAGE_FORWARD = 291;
constexpr UINT ID_VIEW_RULER = 292;
constexpr UINT ID_TOLERANCE_UP = 293;           // a ruler step while the ruler shows
constexpr UINT ID_TOLERANCE_DOWN = 294;
constexpr UINT ID_VIEW_MEASURE = 295;
constexpr UINT ID_LOWPASS_UP = 296;
constexpr UINT ID_LOWPASS_DOWN = 297;
constexpr UINT ID_NAV_HOME = 33082;
constexpr UINT ID_NAV_END = 33083;
constexpr UINT ID_PLAY_KEY = 271;               // play or pause the active player
constexpr UINT ID_MOUSE_SCROLL_KEY = 126;       // held: dragging scrolls the record

// The status panes the EEG view fills.
constexpr UINT ID_INDICATOR_SCALES = 2551;
constexpr UINT ID_INDICATOR_STATES = 2539;
constexpr UINT ID_INDICATOR_LENGTH = 143;
constexpr UINT ID_INDICATOR_DATE = 2460;

// The EEG view's montage list: next and previous in its history, the
// commands of the montage list window, and that window's list control.
constexpr UINT ID_NEXT_MONTAGE = 232;
constexpr UINT ID_PREV_MONTAGE = 233;
constexpr UINT ID_MONTAGE_LIST = 227;
constexpr UINT ID_MONTAGE_RENAME = 33848;
constexpr UINT ID_MONTAGE_EDIT = 33849;
constexpr UINT ID_MONTAGE_NEW = 33850;
constexpr UINT ID_MONTAGE_DELETE = 33851;
constexpr UINT ID_MONTAGE_COPY = 33852;
constexpr UINT ID_MONTAGE_SET_DEFAULT = 33853;
constexpr UINT ID_MONTAGE_SAVE = 33854;
constexpr UINT ID_MONTAGE_EXPORT = 33855;
constexpr UINT ID_MONTAGE_IMPORT = 33856;
