#pragma once
// One continuous recorded segment: where its samples lie in which file, how
// they are laid out, when it starts and ends, at what rate, with which
// hookup, and the sync marks that fell inside it. It holds no samples.
//
// Data layout: from the file offset, `m_nLength` frames without gaps; a
// frame holds one little-endian sample of each of the hookup's first
// ActiveSize electrodes, int16, or int32 when the 32-bit flag is set. The
// physical value is raw x gain + offset of the electrode. The frame at index
// `m_nLeftMargin` lies at the start time; the frames before it were recorded
// before.

#include "core/CRefObject.h"
#include "model/CHookup.h"
#include "model/CPatientState.h"
#include "platform/CFile.h"
#include "platform/COleDateTime.h"

#include <QString>

#include <memory>
#include <vector>

class CXmlNode;

class CChunk : public CRefObject
{
public:
    CChunk() = default;
    CChunk(const CChunk&) = delete;
    CChunk& operator=(const CChunk&) = delete;

    /// Makes this chunk equal to \a other, except for the open data file,
    /// the patient state and the legacy sample count and start stamp.
    CChunk& Copy(const CChunk& other);

    /// Channels in a frame: the hookup's ActiveSize.
    int GetChannelCount() const { return m_hookup.ActiveSize; }
    /// Frames from the start time on (the length without the left margin).
    LONGLONG GetSampleCount() const { return LONGLONG(m_nLength) - m_nLeftMargin; }
    double GetSampleRate() const { return m_dSamplingRate; }
    /// True when the bytes per sample fit the hookup and the sample width;
    /// readers refuse a chunk that fails this.
    bool IsLayoutValid() const;
    /// Byte position in the data file of frame \a frame of the data (the
    /// left margin counted).
    LONGLONG GetDataPosition(LONGLONG frame) const
    {
        return m_nFileOffset + frame * m_nBytesPerSample;
    }

    /// Stores schema 16; loads schemas 10 to 16 and mends what the older
    /// ones lack.
    virtual void Serialize(CArchive& ar);
    void FillInfoTree(CXmlNode* node) const;

    /// Puts the data file at byte \a position, opening it read-only (shared
    /// with every other reader and writer) on first use; returns the new
    /// position, or -1 when the file cannot be opened or positioned (the
    /// next call tries again).
    LONGLONG SeekData(LONGLONG position);
    /// The data file SeekData opened; null before or after a failed open.
    CFile* GetDataFile() const { return m_pDataFile.get(); }
    /// Reads the samples from \a file from now on instead of opening the
    /// file name (a stream of an older record file).
    void AttachDataFile(std::unique_ptr<CFile> file) { m_pDataFile = std::move(file); }
    /// Closes the data file, so that the next SeekData opens it again by
    /// name (after the samples moved to another file).
    void CloseDataFile()
    {
        m_pDataFile.reset();
        m_bOpenFailureLogged = false;
    }

    QString m_strDeviceInfo; // acquisition device and program version
    COleDateTime m_timeStart; // time of the frame at index m_nLeftMargin
    COleDateTime m_timeEnd;
    int m_nLeftMargin = 0;   // frames recorded before the start time
    int m_nLength = 0;       // frames in the data, margin included
    int m_nBytesPerSample = 0; // bytes of one frame
    int m_b32Bit = 0;        // samples are int32, else int16
    LONGLONG m_nFileOffset = -1; // byte position of the first frame; -1 = not set
    int m_nLegacyStart = 0;  // in ticks of 1/400 s (oldest layouts)
    int m_nLegacyEnd = 0;
    WORD m_nLegacyRateCode = 0; // rate = 100 x 2^code Hz
    int m_nLegacySampleCount = 0; // filled by the legacy reader only
    LONG m_nLegacyStartStamp = 0; // seconds since 1970; legacy reader only
    CPatientState m_patientState; // legacy reader only
    CHookup m_hookup;        // electrodes in force
    double m_dSamplingRate = 0; // frames per second
    double m_dHighPass = 0;  // the device's high-pass at recording time, Hz
    // Sync marks (flashes) in the segment, in frames counted from the frame
    // at the start time.
    std::vector<float> m_syncValues{0.0f};
    QString m_strFileName;   // full path of the data file
    int m_b64BitOffsets = 1; // stored with a 64-bit offset

private:
    std::unique_ptr<CFile> m_pDataFile;
    bool m_bOpenFailureLogged = false;
};
