#pragma once
// What the HID amplifier can be given: channels that make one ADC frame and
// a memory image it holds. Every way a configuration comes in from outside
// (the text, a ".rom" file) asks here before anything is applied or burned.

#include <QString>

struct CHid4Config;

/// The channel-count message when \a count channels do not make an ADC
/// frame (none, or more than 50); else an empty text.
QString CheckChannelCount(long long count);

/// Why \a config cannot be burned into the amplifier: its channel count, as
/// CheckChannelCount says, or an image its memory does not hold. An empty
/// text when it can.
QString CheckConfigToBurn(const CHid4Config& config);
