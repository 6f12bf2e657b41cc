// The main window's tool-bar combos as the active view drives them: the
// montage list, and the paper speed, sensitivity and filters typed or
// chosen, applied when the combo is left and shown while it is not in use.

#include "display/ui/CVmView.h"

#include "core/messages/CommandIds.h"
#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "core/text/TextParse.h"
#include "display/DisplayStrings.h"
#include "display/ViewServices.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace {

constexpr UINT IDS_UNIT_MM = 2474; // "mm"

QComboBox* Combo(UINT id)
{
    const ViewServices* services = GetViewServices();
    return services ? services->GetToolbarCombo(id) : nullptr;
}

// The combo or a child of it has the keyboard focus: the user is typing.
bool HasFocusWithin(const QComboBox* combo)
{
    for (const QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (w == combo)
            return true;
    return false;
}

} // namespace

void CVmView::RegisterComboCommands()
{
    for (UINT id : {ID_COMBO_SPEED, ID_COMBO_SENSITIVITY, ID_COMBO_LOWPASS, ID_COMBO_HIGHPASS}) {
        On(id, [this, id] { OnValueCombo(id); });
        CCommandMap::OnUpdate(id, [this, id](CCmdUI& ui) { UpdateValueCombo(id, ui); });
    }
    On(ID_COMBO_MONTAGE, [this] { OnMontageCombo(); });
    CCommandMap::OnUpdate(ID_COMBO_MONTAGE, [this](CCmdUI& ui) { UpdateMontageCombo(ui); });
}

void CVmView::OnValueCombo(UINT id)
{
    QComboBox* combo = Combo(id);
    if (!combo)
        return;
    // The leading number of what is shown, "30 mm" as 30. A text that
    // starts with no number is refused as each setter refuses what it
    // cannot take: the value stays, and the refresh shows it again.
    const std::optional<double> value = ReadLeadingDouble(combo->currentText());
    if (value && std::isfinite(*value)) {
        switch (id) {
        case ID_COMBO_SPEED:
            SetPaperSpeed(int(std::clamp(*value, double(INT_MIN), double(INT_MAX))), 0);
            break;
        case ID_COMBO_SENSITIVITY:
            SetSensitivity(*value);
            break;
        case ID_COMBO_LOWPASS:
            SetLowPass(*value);
            break;
        case ID_COMBO_HIGHPASS:
            SetHighPass(*value);
            break;
        default:
            break;
        }
    }
    // A choice from the list ends in the view; leaving the combo for
    // elsewhere leaves the focus where it went.
    if (HasFocusWithin(combo))
        setFocus();
}

void CVmView::UpdateValueCombo(UINT id, CCmdUI& ui)
{
    ui.Enable(true);
    QComboBox* combo = Combo(id);
    if (!combo || HasFocusWithin(combo))
        return;
    QString text;
    switch (id) {
    case ID_COMBO_SPEED:
        text = FormatValueUnit(GetPaperSpeed(), LoadStr(IDS_UNIT_MM));
        break;
    case ID_COMBO_SENSITIVITY:
        text = FormatValueUnit(GetSensitivity(), LoadStr(IDS_UNIT_UV));
        break;
    case ID_COMBO_LOWPASS:
        text = FormatValueUnit(GetLowPass(m_Display.m_nScrollX), LoadStr(IDS_FILTER_HZ));
        break;
    case ID_COMBO_HIGHPASS:
        text = FormatValueUnit(GetHighPass(), LoadStr(IDS_FILTER_HZ));
        break;
    default:
        return;
    }
    if (combo->currentText() != text) {
        const QSignalBlocker quiet(combo);
        if (combo->isEditable())
            combo->setEditText(text);
    }
}

void CVmView::FillMontageCombo(QComboBox* combo)
{
    const QSignalBlocker quiet(combo);
    combo->clear();
    MontageLibrary& library = GetMontageLibrary();
    for (int i = 0; i < library.GetSize(); ++i) {
        const CMontage* montage = library.GetAt(i);
        combo->addItem(montage ? montage->m_strName : QString(),
                       QVariant::fromValue(reinterpret_cast<quintptr>(montage)));
    }
    combo->setCurrentIndex(library.GetCurrentIndex());
}

void CVmView::OnMontageCombo()
{
    QComboBox* combo = Combo(ID_COMBO_MONTAGE);
    if (!combo)
        return;
    const int item = combo->currentIndex();
    if (item >= 0) {
        const auto chosen = combo->itemData(item).value<quintptr>();
        MontageLibrary& library = GetMontageLibrary();
        for (int i = 0; i < library.GetSize(); ++i) {
            if (reinterpret_cast<quintptr>(library.GetAt(i)) == chosen) {
                if (i != library.GetCurrentIndex())
                    library.SelectMontage(i, true);
                break;
            }
        }
        m_bUpdateMontageCombo = false;
    }
    setFocus();
}

void CVmView::UpdateMontageCombo(CCmdUI& ui)
{
    ui.Enable(true);
    QComboBox* combo = Combo(ID_COMBO_MONTAGE);
    if (!combo || !m_bUpdateMontageCombo || combo->view()->isVisible())
        return;
    const CMontage* current = GetCurrentMontage();
    for (int i = 0; current && i < combo->count(); ++i) {
        if (combo->itemData(i).value<quintptr>() == reinterpret_cast<quintptr>(current)
            && combo->itemText(i) == current->m_strName) {
            const QSignalBlocker quiet(combo);
            combo->setCurrentIndex(i);
            m_bUpdateMontageCombo = false;
            return;
        }
    }
    FillMontageCombo(combo);
}
