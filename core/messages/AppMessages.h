#pragma once
// Numbers of the messages that windows and workers post to each other. They
// keep their historic values (WM_USER + n), which logs and peers may show.

#include "platform/WinTypes.h"

constexpr UINT WM_USER = 0x0400;

// A command to a window: wParam = the command id, lParam what it belongs to.
constexpr UINT WM_COMMAND = 0x0111;
// A scroll bar to its owner: wParam = (value << 16) + code.
constexpr UINT WM_HSCROLL = 0x0114;

constexpr UINT WM_DRV_NEWDATA = 1065;      // driver: new frames in its output ring
constexpr UINT WM_DRV_BEEP = 1066;         // driver: the standard beep (a device was recognised)
constexpr UINT WM_DRV_HOSTWARNING = 1068;  // driver: a warning about the host
constexpr UINT WM_VIEW_ACTIVATE = 1074;    // a view was (de)activated: wParam toolbar mode, lParam active
constexpr UINT WM_VIEW_IDLE = 1077;        // application idle, to the active view
constexpr UINT WM_VIEW_ANIMATE = 1078;     // one step of a view's animated scrolling
constexpr UINT WM_MASTER_MODE = 1097;      // the service mode was switched
constexpr UINT WM_PATIENT_BUTTON = 1098;   // the patient pressed the button
constexpr UINT WM_TABPOPUP_SELCHANGE = 1099; // to a popup's owner: the user changed its tab
constexpr UINT WM_EEPROM_READ = 1624;      // driver to its service dialog: the memory was read
constexpr UINT WM_VIEW_PATIENT_EVENT = 1768; // to a view: insert the patient button's event
constexpr UINT WM_JOYSTICK_BUTTON = 1423;  // a game controller button was pressed: wParam its index
constexpr UINT WM_VIEW_SUSPEND = 1585;
constexpr UINT WM_VIEW_RESUME = 1586;
constexpr UINT WM_VIDEOREC_STOP = 1738;
constexpr UINT WM_VIDEOREC_START = 1739;
constexpr UINT WM_GRAPH_NOTIFY = 1743;   // a local camera's event: ask VideoCamera::GetGraphEvent
constexpr UINT WM_VIDEO_ACTIVATE = 1761;
constexpr UINT WM_VIDEO_POSITION = 1763;
constexpr UINT WM_VIDEO_MISSING = 1764;  // to a view: ask where a segment's file lies (payload: the segment)
constexpr UINT WM_SLIDER_CHANGED = 1765;
constexpr UINT WM_VOLUME_CHANGED = 1766;
constexpr UINT WM_VIDEO_ADJUSTED = 1767;
constexpr UINT WM_CAMERA_FRAME = 1775;
constexpr UINT WM_CAMERA_IO = 1776;
constexpr UINT WM_CAMERA_DENIED = 1777;
constexpr UINT WM_AUDIO_BLOCK = 2422;
constexpr UINT WM_AUDIO_FORMAT = 2423;
// To a player's window: the picture to show (a counted reference, null for none).
constexpr UINT WM_VIDEOOUT_SHOWFRAME = 2426;
// To a player's window: a pass of its reader thread failed (posted once).
constexpr UINT WM_VIDEOOUT_EXCEPTION = 2427;
// To a clip export window: its export's progress moved (read it with TakeProgress).
constexpr UINT WM_CLIPEXPORT_PROGRESS = 2430;
// To a clip export window: the export ended; wParam the state (2 done, 3 cancelled),
// lParam the code, the payload the text to show (a shared QString, empty for none).
constexpr UINT WM_CLIPEXPORT_END = 2431;
