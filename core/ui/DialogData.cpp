#include "core/ui/DialogData.h"

#include <QComboBox>

namespace {

// Item data is compared and read as the 32 bits that a DWORD holds, so that
// a value stored as int and one stored as unsigned match.
DWORD ItemData(const QComboBox* combo, int index)
{
    return static_cast<DWORD>(combo->itemData(index).toLongLong());
}

void Exchange(const CDataExchange& dx, QComboBox* combo, DWORD& value)
{
    if (dx.m_bSaveAndValidate) {
        const int index = combo->currentIndex();
        value = index < 0 ? 0 : ItemData(combo, index);
        return;
    }
    for (int i = 0; i < combo->count(); ++i) {
        if (ItemData(combo, i) == value) {
            combo->setCurrentIndex(i);
            return;
        }
    }
}

} // namespace

void DDX_CBItemData(const CDataExchange& dx, QComboBox* combo, int& value)
{
    DWORD bits = static_cast<DWORD>(value);
    Exchange(dx, combo, bits);
    value = static_cast<int>(bits);
}

void DDX_CBItemData(const CDataExchange& dx, QComboBox* combo, UINT& value)
{
    Exchange(dx, combo, value);
}
