#pragma once
// The string table ids of the sound stimulator and its page.

#include "platform/WinTypes.h"

constexpr UINT IDS_SOUND_FILE_MISSING = 112;     // "Unable to open sound file %s."
constexpr UINT IDS_SOUND_FILE_NOT_PCM = 121;     // "Sound file must be in PCM format"
constexpr UINT IDS_SOUND_OPEN_FAILED = 122;      // "Failed to open waveform input device."
constexpr UINT IDS_AUDIO_DEVICE_NOT_SELECTED = 218;
constexpr UINT IDS_AUDIO_DEVICE_WHERE = 39826;  // where the device is chosen
constexpr UINT IDS_SOUND_FILE_FILTER = 2466;
constexpr UINT IDS_SOUND_TONE = 2559;            // "Tone %dHz %ss %d%% %d.%dHz %ddB"
constexpr UINT IDS_SOUND_CLICKS = 2560;          // "Clicks %s %s %sms %d.%dHz %ddB"
constexpr UINT IDS_SOUND_FILE = 2561;            // "<%s> %d.%dHz %ddB"
constexpr UINT IDS_SOUND_OFF = 2562;
constexpr UINT IDS_SOUND_LEFT = 2563;
constexpr UINT IDS_SOUND_RIGHT = 2564;
constexpr UINT IDS_SOUND_RAREFACTION = 2565;
constexpr UINT IDS_SOUND_CONDENSATION = 2566;
constexpr UINT IDS_SOUND_MONOPOLAR = 2567;
constexpr UINT IDS_SOUND_BIPOLAR = 2568;
constexpr UINT IDS_SOUND_MILLISECONDS = 2678;    // "%dm"
constexpr UINT IDS_SOUND_MICROSECONDS = 2679;    // "%du"
