/*
 * Holds a recorded channel's identity and calibration, with copying, comparison, display texts and
 * archiving. Storing writes the newest layout, while loading also accepts two older ones and
 * converts them to the same fields. The head position is not kept here but looked up by name on
 * each request.
 */
#include "model/CElectrode.h"

#include "core/text/TextFormat.h"
#include "core/xml/CXmlNode.h"
#include "model/AppServices.h"
#include "model/CElectrodePlaces.h"
#include "platform/CArchive.h"

IMPLEMENT_SERIAL(CElectrode, CObject, 1)

CElectrode& CElectrode::Copy(const CElectrode& other)
{
    m_nType = other.m_nType;
    m_strName = other.m_strName;
    m_strConnector = other.m_strConnector;
    m_dGain = other.m_dGain;
    m_dOffset = other.m_dOffset;
    return *this;
}

// Gain and offset are left out on purpose of the comparison: channels that differ only in
// calibration count as equal.
bool CElectrode::IsEqual(const CElectrode& other) const
{
    return m_nType == other.m_nType && m_strName == other.m_strName
           && m_strConnector == other.m_strConnector;
}

CPoint CElectrode::GetPlace() const
{
    // The application's own table takes precedence; the built-in one serves when no services are
    // set.
    if (const AppServices* app = GetAppServices())
        return app->GetElectrodePlace(m_strName);
    return CElectrodePlaces::Default().GetPlace(m_strName);
}

QString CElectrode::GetLabel() const
{
    if (m_strConnector.isEmpty())
        return m_strName;
    return m_strName + QStringLiteral(" (") + m_strConnector + QLatin1Char(')');
}

void CElectrode::FillInfoTree(CXmlNode* node) const
{
    node->NewAttribute(QStringLiteral("Name"), m_strName);
    // The cast shows the type as unsigned, so -1 would appear as 65535.
    node->NewAttribute(QStringLiteral("Type"), QString::number(WORD(m_nType)));
    node->NewAttribute(QStringLiteral("Connector"), m_strConnector);
    node->NewAttribute(QStringLiteral("Gain"), FormatSignificant(m_dGain, 3));
    node->NewAttribute(QStringLiteral("Offset"), FormatSignificant(m_dOffset, 3));
}

void CElectrode::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << WORD(12) << m_strName << m_nType << m_strConnector << m_dGain << m_dOffset;
        return;
    }
    WORD schema = 0;
    ar >> schema;
    // Takes the two values that schemas 10 and 11 store before the gain. They are not kept, but
    // must be read to reach the gain.
    DWORD dropped = 0;
    switch (schema) {
    case 12:
        ar >> m_strName >> m_nType >> m_strConnector >> m_dGain >> m_dOffset;
        break;
    case 11:
        ar >> m_strName >> m_nType >> m_strConnector >> dropped >> dropped >> m_dGain >> m_dOffset;
        break;
    case 10: {
        short index = -1;
        ar >> m_strName >> m_nType >> index >> dropped >> dropped >> m_dGain >> m_dOffset;
        // Schema 10 stores a zero-based input index, so 4 becomes connector "5". With -1 there is
        // no input and the connector is left as it was.
        if (index != -1)
            m_strConnector = QString::number(index + 1);
        break;
    }
    default:
        ThrowVersionMismatch("CElectrode");
    }
}
