#pragma once
// Exchange of a dialog's members with its controls: loading shows the
// member in the control, saving reads the control back into the member.

#include "platform/WinTypes.h"

class QComboBox;

struct CDataExchange {
    bool m_bSaveAndValidate = false; // true: control to member
};

// Saving: the item data of the selected entry, 0 when none is selected.
// Loading: selects the first entry whose item data equals \a value; the
// selection stays as it is when none does.
void DDX_CBItemData(const CDataExchange& dx, QComboBox* combo, int& value);
void DDX_CBItemData(const CDataExchange& dx, QComboBox* combo, UINT& value);
