#pragma once
// Texts of the camera setup, camera login, video adjust and latency dialogs.

#include "platform/WinTypes.h"

constexpr UINT IDS_IPCAMERA_SETUP = 41400;
constexpr UINT IDS_IMAGE_ROTATION = 41401;
constexpr UINT IDS_IMAGE_COMPRESSION = 41402;
constexpr UINT IDS_RESOLUTION = 41403;
constexpr UINT IDS_DOCTOR_MIC_LEVEL = 41404;
constexpr UINT IDS_CAMERA_LOGIN = 41405;
constexpr UINT IDS_USER_NAME = 41406;
constexpr UINT IDS_PASSWORD = 41407;
constexpr UINT IDS_BRIGHTNESS = 41408;
constexpr UINT IDS_CONTRAST = 41409;
constexpr UINT IDS_RESET = 41410;
constexpr UINT IDS_VIDEO_LATENCY_TITLE = 41411;
constexpr UINT IDS_VIDEO_LATENCY = 41412;
constexpr UINT IDS_AUDIO_LATENCY = 41413;
constexpr UINT IDS_APPLY_TO_ALL_SEGMENTS = 41414;
constexpr UINT IDS_VIDEO_ADJUST = 41415;
constexpr UINT IDS_VIDEO_DLG_OK = 41416;
constexpr UINT IDS_VIDEO_DLG_CANCEL = 41417;
constexpr UINT IDS_ENTER_WHOLE_NUMBER = 41418;

class QDialog;
class QDialogButtonBox;

// "OK" and "Cancel" of the string table, wired to accept and reject.
QDialogButtonBox* MakeOkCancel(QDialog* dialog);
