#pragma once
// The HID amplifier's gain calibration: with its calibration signal on,
// the amplifier sends 465 frames; the signal's amplitude in the middle
// channel of each group of five, against its known amplitude cal_amp,
// gives the gain of the group.

struct CHid4Config;

constexpr int kCalibrationFrames = 465;

/// Sets the explicit gain of every channel of \a config from \a frames,
/// kCalibrationFrames frames of \a samplesPerFrame values in channel order.
/// A group whose estimate lies more than 10% from adc_to_uv (or cannot be
/// made) gets adc_to_uv instead; returns true when any group did, and the
/// caller says IDS_CALIBRATION_SUSPICIOUS.
bool CalculateGains(CHid4Config& config, const double* frames, int samplesPerFrame);
