#pragma once
// Texts of the clip export window and its pages.

#include "platform/WinTypes.h"

namespace ClipExportStrings {
constexpr UINT IDS_SAVE_EEG_FIRST = 155;
constexpr UINT IDS_CLIP_FILTER = 3238;
constexpr UINT IDS_SAVE_CLIP_AS = 3243;
constexpr UINT IDS_CAPTION_SUFFIX = 42000;
constexpr UINT IDS_FILE_MISSING = 42001;
constexpr UINT IDS_START_TITLE_TEMPLATE = 42002;
constexpr UINT IDS_WRITE = 42003;
constexpr UINT IDS_CANCEL = 42004;
constexpr UINT IDS_CLOSE = 42005;
constexpr UINT IDS_OPEN_WITH_PLAYER = 42006;
constexpr UINT IDS_PARAMETERS = 42007;
constexpr UINT IDS_SHOW_FOLDER = 42008;
constexpr UINT IDS_FIRST_PAGE_TITLE = 42010; // + page
constexpr UINT IDS_FRAME_WIDTH = 42020;
constexpr UINT IDS_FRAME_HEIGHT = 42021;
constexpr UINT IDS_QUALITY = 42022;
constexpr UINT IDS_FPS = 42023;
constexpr UINT IDS_BLUR = 42024;
constexpr UINT IDS_EEG_SCALE = 42025;
constexpr UINT IDS_FONT = 42026;
constexpr UINT IDS_SHOW_EVENTS = 42027;
constexpr UINT IDS_COLOUR = 42028;
constexpr UINT IDS_BACKGROUND = 42029;
constexpr UINT IDS_SHOW_INTERVAL = 42030;
constexpr UINT IDS_CHOOSE = 42031;
constexpr UINT IDS_SHOW_START_TITLE = 42032;
constexpr UINT IDS_START_TITLE_TIME = 42033;
constexpr UINT IDS_SHOW_TIME = 42034;
constexpr UINT IDS_TIME_ONLY = 42035;
constexpr UINT IDS_TIME_AND_DATE = 42036;
constexpr UINT IDS_VIDEO_ASPECT = 42037;
constexpr UINT IDS_FIRST_ASPECT = 42038; // + m_bVideoAspect
constexpr UINT IDS_AMP_AUDIO = 42041;
constexpr UINT IDS_IMAGE_FILTER = 42042;
constexpr UINT IDS_LOGO_FILE = 42043;
constexpr UINT IDS_TITLE_TEXT = 42044;
// What the end of an export tells.
constexpr UINT IDS_CLIP_NOT_WRITTEN = 42100;   // %1 the step that failed
constexpr UINT IDS_CLIP_ENDED_EARLY = 42101;   // %1 the step that failed
constexpr UINT IDS_CLIP_SOUND_REFUSED = 42103; // %1 the sound blocks the writer refused
} // namespace ClipExportStrings
