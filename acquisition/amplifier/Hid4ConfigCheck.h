#pragma once
// What the HID amplifier can be given: channels that make one ADC frame and
// a memory image it holds. Every way a configuration comes in from outside
// (the text, a ".rom" file) asks here before anything is applied or burned.

#include <QString>

struct CHid4Config;

/// The channel-count message when \a count channels do not make an ADC
/// frame (none, or more than 50); else an empty text.
QString CheckChannelCount(long long count);

/// What the driver takes of a configuration read from the amplifier: one of
/// more channels than an ADC frame holds is not what the memory meant, and
/// becomes the 25-channel preset. The channel-count message when it did;
/// else an empty text and \a config as it was.
QString TakeWhatAFrameHolds(CHid4Config& config);

/// Why \a config cannot be burned into the amplifier: its channel count, as
/// CheckChannelCount says, or an image its memory does not hold. An empty
/// text when it can.
QString CheckConfigToBurn(const CHid4Config& config);
