/*
 * Stores the new records before signalling, so listeners already read them.
 */
#include "core/keys/CAccelTable.h"

void CAccelTable::Set(std::vector<ACCEL> entries)
{
    m_entries = std::move(entries);
    Q_EMIT changed();
}
