#pragma once
// A time-stamped mark in a record: a free label, or a change of one of the
// patient's test states (the state group and its value).

#include "core/CRefObject.h"
#include "platform/COleDateTime.h"
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>

class CArchive;
class CXmlNode;

class CVmEvent : public CRefObject
{
public:
    /// State groups.
    enum Group : int {
        kLabel = -1,
        kVigilance = 0,    // 0 awake, 1 drowsy, 2 sleep
        kHyperventilation, // 1 running, -1 ended
        kEyes,             // non-zero open, 0 closed
        kPhotic,           // -1 off, else on
        kSound,            // -1 off, else on
    };

    CVmEvent() = default;
    CVmEvent(const CVmEvent&) = delete;
    CVmEvent& operator=(const CVmEvent&) = delete;

    /// Copies time, label, comment, group, value and the data block; the
    /// view's members and the spare text stay.
    CVmEvent& Copy(const CVmEvent& other);
    /// Photic and sound events are made by the stimulators, not the user.
    bool IsNotStimulus() const { return m_nStateGroup != kPhotic && m_nStateGroup != kSound; }
    /// The text shown for the event: the state's text for the state groups,
    /// else the label.
    QString GetText() const;
    /// Whether GetText shows the label: a state shows its fixed text, so
    /// its label is no text the user can change.
    bool ShowsLabel() const { return m_nStateGroup < kVigilance || m_nStateGroup > kSound; }

    int GetDataLength() const { return int(m_data.size()); }

    /// Stores schema 11; loads 11 and 10.
    virtual void Serialize(CArchive& ar);
    void FillInfoTree(CXmlNode* node) const;

    COleDateTime m_time;
    QString m_strLabel;
    QString m_strComment;
    int m_nStateGroup = kLabel;
    int m_nStateValue = -1;
    QByteArray m_data; // optional payload, archived with its length

    // Not stored and not copied.
    QString m_strSpare;           // the event templates' shortcut text
    CVmEvent* m_pPrev = nullptr;  // the view's links in time order
    CVmEvent* m_pNext = nullptr;
    CSize m_sizeLabel;            // the view's cached label size; 0 wide = not measured
};
