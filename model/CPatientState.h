#pragma once
// The patient's test state kept with each segment of the older record
// format. Only the legacy reader fills it.

#include <QString>

class CPatientState
{
public:
    /// Index of each state byte.
    enum Byte {
        kVigilance,
        kHyperventilation,
        kEyesOpen,
        kPhotic,
        kAudio,
        kHighPassIndex,
        kByteCount
    };

    int GetVigilance() const { return m_bytes[kVigilance]; }
    int GetHyperventilation() const { return m_bytes[kHyperventilation]; }
    int GetEyesOpen() const { return m_bytes[kEyesOpen]; }
    int GetPhotic() const { return m_bytes[kPhotic]; }
    int GetAudio() const { return m_bytes[kAudio]; }
    /// Index of the segment's high-pass setting in the legacy table.
    int GetHighPassIndex() const { return m_bytes[kHighPassIndex]; }

    signed char m_bytes[kByteCount] = {};
    QString m_strPhotic; // the photic stimulation text
    QString m_strSound;  // the sound stimulation text
    int m_nValue = 0;    // stored with the two texts
};
