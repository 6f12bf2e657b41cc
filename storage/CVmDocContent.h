#pragma once
// Everything that makes up a record as its image stores it: view settings,
// montages, chunk records, events, intervals, the patient summary, video
// segment records, the save history and the selection. Sample and video
// data stay in their files; the records only point at them.
//
// The document is one of these. Loads fill a fresh one and hand it to the
// document only when they succeeded, so a failed load changes nothing.

#include "model/ARange.h"
#include "model/CChunkPtrArr.h"
#include "model/CEventPtrArr.h"
#include "model/CEventStateList.h"
#include "model/CFileSummary.h"
#include "model/CIntervalArray.h"
#include "model/CMontage.h"
#include "model/COwnedArray.h"
#include "model/CVideoSegmentArray.h"
#include "platform/COleDateTime.h"
#include "storage/CVmDocSaveHistoryItem.h"

#include <QString>

#include <vector>

class CArchive;

class CVmDocContent
{
public:
    /// The image schema written; loads refuse a newer one.
    static constexpr WORD kSchema = 24;

    CVmDocContent() = default;
    CVmDocContent(const CVmDocContent&) = delete;
    CVmDocContent& operator=(const CVmDocContent&) = delete;
    virtual ~CVmDocContent() = default;

    /// Stores the image (schema 24), or replaces this content by a loaded
    /// image of schema 24 or older; what an older image lacks takes its
    /// default. A newer schema raises "Version mistmatch CVmDoc". A load
    /// that fails leaves this content partly filled: load into a fresh one.
    void SerializeContent(CArchive& ar);
    /// Takes everything \a other holds; \a other is left empty.
    void TakeContent(CVmDocContent& other);
    /// Takes \a other's display settings: speed, sensitivity, filters,
    /// hidden traces, synchro and labels.
    void CopyDisplaySettings(const CVmDocContent& other);

    /// True when no chunk holds a frame.
    bool IsEmpty() const;
    /// \a out becomes the states in force at \a time: the events not later
    /// than it, in list order.
    void GetEventStates(const COleDateTime& time, CEventStateList& out) const;

    QString m_strProgInfo;   // "ProgInfo": version text of the program that first saved it
    WORD m_nSchema = 0;      // of the image last read or written; 0 before
    int m_bPerChunkStreams = 0; // legacy compound file with one data stream per chunk
    CChunkPtrArr m_Chunks;   // in time order
    std::vector<DWORD> m_OldSyncWords; // legacy compound files of the oldest schemas
    CSaveHistoryArray m_SaveHistory;
    int m_nHistoryIndex = -1; // the current save, -1: none
    CFileSummary m_FileSummary;
    CIntervalArray m_Intervals;
    CEventPtrArr m_Events;   // in time order
    COleDateTime m_StartTime; // "Time": the record's start
    CVideoSegmentArray m_Videos;
    int m_nStartPoint = 0;   // where the record opens, 1/400 s from its start
    int m_nSpeed = 30;       // paper speed, mm/s
    double m_dYScale = 7.0;  // sensitivity
    double m_dLoPass = 150.0; // Hz
    double m_dHiPass = 0.0;  // Hz
    int m_nHidden = 0;       // hidden traces are left out
    int m_nSynchro = 0;
    int m_bLabels = 1;       // trace labels shown
    int m_nCameraMask = 0;   // bit i: the player of camera i is open when the record is shown
    int m_b50HzReject = 1;   // 50 Hz notch
    COwnedArray<CMontage> m_Montages;
    int m_nCurMontage = -1;
    ARange m_Selection;

private:
    void StoreImage(CArchive& ar);
    void LoadImage(CArchive& ar);
};
