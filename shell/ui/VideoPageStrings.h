/*
 * Numbers the video page's texts as constants, in one unbroken run from 41750 to 41762.
 */
#pragma once
// String-table ids of the video settings page.

#include "platform/WinTypes.h"

// Lies outside the 41750 run, so renumbering that run must leave this one as it is.
constexpr UINT IDS_DO_NOT_USE_VIDEO = 257;

constexpr UINT IDS_PAGE_VIDEO = 41750;
constexpr UINT IDS_VIDEO_CAMERA_1 = 41751;
constexpr UINT IDS_VIDEO_CAMERA_2 = 41752;
constexpr UINT IDS_VIDEO_DEVICE = 41753;
constexpr UINT IDS_VIDEO_FORMAT = 41754;
constexpr UINT IDS_VIDEO_QUALITY = 41755;
constexpr UINT IDS_VIDEO_STREAM_SIZE = 41756;
constexpr UINT IDS_VIDEO_DEINTERLACE = 41757;
constexpr UINT IDS_VIDEO_AUDIO_DEVICE = 41758;
constexpr UINT IDS_VIDEO_MONO = 41759;
constexpr UINT IDS_VIDEO_STEREO = 41760;
constexpr UINT IDS_VIDEO_AUDIO_RATE = 41761;
constexpr UINT IDS_VIDEO_LATENCY_BUTTON = 41762;
