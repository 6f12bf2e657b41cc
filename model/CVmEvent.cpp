/*
 * Turns an event into display text, an archive body and info attributes. The state group selects a
 * string resource, and a group without a case falls back to the stored label. Saving writes layout
 * 11; loading also takes 10, which differs only in its time field, so both share the code after
 * it. Fields are filled as they are read, so a load that throws leaves the event partly
 * overwritten.
 */
#include "model/CVmEvent.h"

#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "core/text/TextParse.h"
#include "core/xml/CXmlNode.h"
#include "model/EventStringIds.h"
#include "platform/CArchive.h"

#include <cmath>

namespace {
// Ticks of the oldest event layout per day.
constexpr double kTicksPerDay = 400.0 * 24 * 3600;

// The photic frequency of a comment: the number after its first blank; 0
// when there is none.
double PhoticFrequency(const QString& comment)
{
    const qsizetype blank = comment.indexOf(u' ');
    if (blank < 0)
        return 0;
    // For "Flash 12.5" the parser gets "12.5"; later blanks are not searched.
    const double f = ParseLeadingDouble(comment.mid(blank + 1));
    return std::isfinite(f) ? f : 0;
}
} // namespace

CVmEvent& CVmEvent::Copy(const CVmEvent& other)
{
    if (&other == this)
        return *this;
    m_time = other.m_time;
    m_strLabel = other.m_strLabel;
    m_strComment = other.m_strComment;
    m_nStateGroup = other.m_nStateGroup;
    m_nStateValue = other.m_nStateValue;
    m_data = other.m_data;
    return *this;
}

QString CVmEvent::GetText() const
{
    switch (m_nStateGroup) {
    case kVigilance:
        switch (m_nStateValue) {
        case 0: return LoadStr(IDS_EVENT_AWAKE);
        case 1: return LoadStr(IDS_EVENT_DROWSY);
        case 2: return LoadStr(IDS_EVENT_SLEEP);
        default: return {};
        }
    case kHyperventilation:
        // A value of -1 marks the end, as for photic and sound; eyes test zero against non-zero
        // instead.
        return LoadStr(m_nStateValue == -1 ? IDS_EVENT_HV_END : IDS_EVENT_HV);
    case kEyes:
        return LoadStr(m_nStateValue != 0 ? IDS_EVENT_EO : IDS_EVENT_EC);
    case kPhotic: {
        if (m_nStateValue == -1)
            return LoadStr(IDS_EVENT_PHOTIC_OFF);
        const double f = PhoticFrequency(m_strComment);
        if (f == 0)
            return LoadStr(IDS_EVENT_PHOTIC_ON);
        // The resource text is itself the format, so each translation needs exactly one
        // conversion, for a double.
        return FormatString(LoadStr(IDS_EVENT_PHOTIC_HZ).toUtf8().constData(), f);
    }
    case kSound:
        return LoadStr(m_nStateValue == -1 ? IDS_EVENT_SOUND_OFF : IDS_EVENT_SOUND_ON);
    default:
        return m_strLabel;
    }
}

void CVmEvent::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The byte count precedes the data because loading sizes its buffer from it.
        ar << WORD(11) << m_time << m_strLabel << m_strComment << LONG(m_nStateGroup)
           << LONG(m_nStateValue) << LONG(m_data.size());
        ar.Write(m_data.constData(), m_data.size());
        return;
    }
    WORD schema = 0;
    ar >> schema;
    if (schema == 11) {
        ar >> m_time;
    } else if (schema == 10) {
        LONG ticks = 0;
        ar >> ticks;
        // Negative ticks count as 0; 17,280,000 ticks give 0.5 day.
        m_time = COleDateTime(std::max<LONG>(ticks, 0) / kTicksPerDay);
    } else {
        ThrowVersionMismatch("CVmEvent");
    }
    LONG group = 0, value = 0, length = 0;
    ar >> m_strLabel >> m_strComment >> group >> value >> length;
    m_nStateGroup = group;
    m_nStateValue = value;
    // Must precede the unsigned cast below, which would turn -1 into a huge count.
    if (length < 0)
        AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    // Checked before the resize, so a damaged length is not used for allocating first.
    ar.CheckAvailable(quint64(length));
    m_data.resize(length);
    ar.ReadExact(m_data.data(), length);
}

void CVmEvent::FillInfoTree(CXmlNode* node) const
{
    node->NewAttribute(QStringLiteral("Label"), m_strLabel);
    node->NewAttribute(QStringLiteral("Time"), m_time.FormatForUser());
    node->NewAttribute(QStringLiteral("Comment"), m_strComment);
    node->NewAttribute(QStringLiteral("StateGroup"), QString::number(m_nStateGroup));
    node->NewAttribute(QStringLiteral("StateValue"), QString::number(m_nStateValue));
}
