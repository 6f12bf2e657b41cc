/*
 * Keeps a list of montages in step with two stores: the library, one settings value per montage
 * under its name, and the host's record, which holds its own copies. InitMontages builds the list
 * from both; afterwards commands change the list, write library montages through StoreInLibrary,
 * send the views a hint and copy the list into the record with StoreMontagesInDoc. The current
 * montage is an index, m_nMontage, which has to follow insertions and removals, while serial
 * numbers find montages again after a dialog and in the history.
 */
#include "model/MontageLibrary.h"

#include "core/messages/UpdateHints.h"
#include "core/messages/UserPrompts.h"
#include "core/settings/CRegistryKey.h"
#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "model/AppServices.h"
#include "model/CHookup.h"
#include "model/MontageDialogs.h"
#include "model/MontageExchange.h"
#include "model/MontageStringIds.h"
#include "model/MontageText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>

const QString MontageLibrary::kDefaultMontageName = QStringLiteral("mono");
const QString MontageLibrary::kLibraryKey = QStringLiteral("Montages");

namespace {

const QString kMainSection = QStringLiteral("Main");
const QString kDefaultEntry = QStringLiteral("sDefaultMontage");

// The fallback library's montage: each side's electrodes against the ear of
// that side. Fz, Cz and Pz have no ear of their own and are left out.
const QString kMonoText = QStringLiteral(
    "Fp1,A1\nFp2,A2\nF7,A1\nF8,A2\nF3,A1\nF4,A2\nT3,A1\nT4,A2\nC3,A1\nC4,A2\nT5,A1\nT6,A2\n"
    "P3,A1\nP4,A2\nO1,A1\nO2,A2");

// What the editors offer when the view has no electrodes.
const char* const kFallbackElectrodes[] = {
    "A1", "X1", "X2", "T5", "T3", "F7", "O1", "P3", "C3", "F3", "Fp1", "Pz", "Cz",
    "Fz", "O2", "P4", "C4", "F4", "Fp2", "T6", "T4", "F8", "X3", "X4", "A2"};

// Far beyond any montage list: a larger file is not an exchange file.
constexpr qint64 kMaxExchangeFileSize = qint64(64) << 20;

// Library names meet as the settings store's value names do, whatever their
// case: two montages that differ in case only would share one value.
bool SameStoredName(const QString& a, const QString& b)
{
    return a.toCaseFolded() == b.toCaseFolded();
}

} // namespace

QString FormatWithName(UINT id, const QString& name)
{
    return FormatString(LoadStr(id).toUtf8().constData(), name.toUtf8().constData());
}

// --- the list ---

CMontage* MontageLibrary::GetAt(int i) const
{
    return i >= 0 && i < GetSize() ? m_Montages[i] : nullptr;
}

int MontageLibrary::IndexOf(const CMontage* montage) const
{
    // Compares pointers without reading through them, so a pointer to a montage that has left the
    // list gives -1.
    for (int i = 0; i < GetSize(); ++i)
        if (m_Montages[i] == montage)
            return i;
    return -1;
}

CMontage* MontageLibrary::FindBySerial(quint64 serial) const
{
    // The history, the pending rename and the two editing commands keep a serial instead of a
    // pointer or an index, as both of those can go stale when the list is rebuilt.
    for (int i = 0; i < GetSize(); ++i)
        if (m_Montages[i]->GetSerial() == serial)
            return m_Montages[i];
    return nullptr;
}

int MontageLibrary::GetImage(int i) const
{
    const CMontage* montage = GetAt(i);
    if (!montage || !montage->m_bLibrary)
        return 0;
    // 0 stands for a bad index or a montage outside the library, 1 for a library montage, 2 for
    // the default one.
    return !m_strDefault.isEmpty() && montage->m_strName == m_strDefault ? 2 : 1;
}

MontageRecord MontageLibrary::Record() const
{
    // Without a host the record is a default-made one, so callers test its montages and current
    // pointers before each use.
    return m_pHost ? m_pHost->GetMontageRecord() : MontageRecord();
}

void MontageLibrary::UpdateAllDocViews(UINT hint) const
{
    if (m_pHost)
        m_pHost->UpdateAllDocViews(hint);
}

MontageDialogs* MontageLibrary::Dialogs()
{
    // Null without application services; EditTrace and OnEditMontage then do nothing.
    const AppServices* app = GetAppServices();
    return app ? app->GetMontageDialogs() : nullptr;
}

QString MontageLibrary::GetExchangeFilePath() const
{
    return m_strExchangeFolder.isEmpty() ? kMontageExchangeFileName
                                         : QDir(m_strExchangeFolder).filePath(kMontageExchangeFileName);
}

// --- building the list ---

void MontageLibrary::InitMontages()
{
    // The steps build on each other: the library must be loaded before the record is merged, since
    // merging compares with what is already listed, and sorting comes last because it moves the
    // indexes that both steps return.
    ClearMontageList();
    int fromLibrary = LoadMontageLibrary();
    // An empty library gets its default again, whatever the record brings:
    // it is stored once the record's montages are in the list.
    CMontage* madeDefault = nullptr;
    if (m_Montages.IsEmpty()) {
        madeDefault = AddDefaultMontage();
        fromLibrary = 0;
    }
    const MontageRecord record = Record();
    // Noted before the list is built, to decide at the end whether the record is to be filled from
    // it.
    const bool recordHadMontages = record.montages && !record.montages->IsEmpty();
    const int fromRecord = MergeDocumentMontages();
    // The record's current montage wins over the library default, and the first entry serves when
    // neither is found: -1 and 3 give 3, -1 and -1 give 0.
    const int chosen = std::max(fromRecord >= 0 ? fromRecord : fromLibrary, 0);

    // The choice is held as a pointer through the sort, as its index may be another one
    // afterwards.
    const CMontage* keep = GetAt(chosen);
    std::vector<CMontage*> sorted(static_cast<size_t>(GetSize()));
    // Detaching hands the montages over without destroying them; going from the end leaves the
    // indexes still to be visited unchanged.
    for (int i = GetSize() - 1; i >= 0; --i)
        sorted[size_t(i)] = m_Montages.Detach(i);
    // Stable, so montages with equal order numbers stay as loaded: those of the library before
    // those added from the record.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CMontage* a, const CMontage* b) { return CompareMontageOrder(*a, *b); });
    for (CMontage* montage : sorted)
        m_Montages.Add(montage);

    // With no current index SelectMontage sees a change whatever index it gets, and so enters the
    // montage in the history.
    m_nMontage = -1;
    SelectMontage(IndexOf(keep), true);
    if (madeDefault) {
        StoreInLibrary(*madeDefault);
        UpdateAllDocViews(HINT_MONTAGE_LIBRARY);
        // A record without montages takes the list, as it always took the
        // fallback library.
        if (!recordHadMontages)
            StoreMontagesInDoc();
        m_bListRefresh = true;
    }
}

void MontageLibrary::ClearMontageList()
{
    m_Montages.RemoveAll();
    m_nMontage = -1;
}

int MontageLibrary::LoadMontageLibrary()
{
    // Read before the loop, which compares each name with it. The result is the default's index in
    // the list before sorting, or -1 when no loaded montage has that name.
    m_strDefault = GetProfileString(kMainSection, kDefaultEntry);
    const CRegistryKey key(kLibraryKey);
    int found = -1;
    const int count = key.GetValueCount();
    for (int i = 0; i < count; ++i) {
        const QString name = key.EnumValue(i);
        if (name.isEmpty() || key.GetType(name) != int(REG_SZ))
            continue;
        const QString text = key.GetString(name);
        if (text.isEmpty())
            continue;
        auto montage = std::make_unique<CMontage>();
        montage->FromText(text); // a damaged value gives what it can
        // A value that yields no trace is passed over and its montage freed by the unique_ptr;
        // only release() hands one to the list.
        if (montage->GetTraceCount() == 0)
            continue;
        montage->m_strName = name;
        montage->m_bLibrary = 1;
        const int index = int(m_Montages.Add(montage.release()));
        if (!m_strDefault.isEmpty() && name == m_strDefault)
            found = index;
    }
    return found;
}

// Adds the record's montages that the list lacks and returns where the record's current one ended
// up, or -1. A montage equal to a listed one adds nothing and shares its entry. One with the same
// name but other content is added under a new name: "Mono" beside a different "mono" becomes "Mono
// 1".
int MontageLibrary::MergeDocumentMontages()
{
    const MontageRecord record = Record();
    if (!record.montages)
        return -1;
    int current = -1;
    for (qsizetype d = 0; d < record.montages->GetSize(); ++d) {
        const CMontage& own = *record.montages->GetAt(d);
        // Names meet as the library stores them, whatever their case.
        CMontage renamed;
        renamed.Copy(own);
        int index = -1;
        for (int i = 0; i < GetSize() && index < 0; ++i) {
            if (!SameStoredName(m_Montages[i]->m_strName, own.m_strName))
                continue;
            // The copy takes the listed spelling before the comparison, so that a difference in
            // case alone does not make it another montage.
            renamed.m_strName = m_Montages[i]->m_strName;
            if (m_Montages[i]->IsEqual(renamed))
                index = i;
        }
        if (index < 0) {
            auto* copy = new CMontage;
            copy->Copy(own);
            copy->m_bLibrary = 0;
            copy->m_strSource = record.title;
            // Another montage of that name would be two of one name in the
            // list, and one value in the library.
            copy->m_strName = MakeUniqueMontageName(own.m_strName);
            index = int(m_Montages.Add(copy));
        }
        // Translates the record's index into the list's, whether the montage was just added or
        // matched an entry that was there.
        if (record.current && d == *record.current)
            current = index;
    }
    return current;
}

// Adds to the list and names the default in memory, but writes nothing to the settings; callers do
// the storing. The list owns the montage, the returned pointer is only borrowed.
CMontage* MontageLibrary::AddDefaultMontage()
{
    auto* montage = new CMontage;
    montage->FromText(kMonoText);
    montage->m_strName = kDefaultMontageName;
    montage->m_bLibrary = 1;
    m_strDefault = kDefaultMontageName;
    m_Montages.Add(montage);
    return montage;
}

void MontageLibrary::MakeDefaultMontageLibrary()
{
    // Needs an empty list: index 0 is then the montage just added, and that is the one
    // OnSaveMontage stores.
    AddDefaultMontage()->m_bLibrary = 0;
    m_nMontage = 0;
    OnSaveMontage();
}

bool MontageLibrary::CompareMontageOrder(const CMontage& a, const CMontage& b)
{
    // The highest number comes first, matching OnMontageListMove, which numbers a list of three 3,
    // 2, 1 from the top.
    return a.OrderNumber > b.OrderNumber;
}

void MontageLibrary::OnLibraryChanged()
{
    // The record's montages lose their library flag, as the store may no longer hold them; the
    // rebuild flags the list's montages by what it finds there.
    const MontageRecord record = Record();
    if (record.montages)
        for (qsizetype i = 0; i < record.montages->GetSize(); ++i)
            record.montages->GetAt(i)->m_bLibrary = 0;
    InitMontages();
}

// An index outside the list changes nothing. With push false the history stays as it is, which
// lets the next and previous commands walk through it.
void MontageLibrary::SelectMontage(int index, bool push)
{
    CMontage* montage = GetAt(index);
    if (!montage)
        return;
    if (index != m_nMontage && push) {
        // A new choice cuts off what lay ahead in the history: with serials 5, 8, 9 and position
        // 0, choosing serial 12 leaves 5, 12 and position 1.
        m_History.resize(size_t(m_nHistoryPos + 1));
        m_History.push_back(montage->GetSerial());
        m_nHistoryPos = int(m_History.size()) - 1;
    }
    m_nMontage = index;
    m_bListRefresh = true;
    const MontageRecord record = Record();
    if (record.current)
        *record.current = index;
    if (m_pHost)
        m_pHost->OnCurrentMontageChanged();
}

void MontageLibrary::StoreMontagesInDoc()
{
    // The hint goes out while the record still holds its old montages, before they are replaced
    // below.
    UpdateAllDocViews(HINT_RESET_LIVE_CACHE);
    const MontageRecord record = Record();
    if (!record.montages)
        return;
    // The record gets copies in list order, never the list's own objects, so m_nMontage is valid
    // as an index into it too.
    record.montages->RemoveAll();
    for (int i = 0; i < GetSize(); ++i)
        record.montages->Add(&(new CMontage)->Copy(*m_Montages[i]));
    if (record.current)
        *record.current = m_nMontage;
}

QString MontageLibrary::MakeUniqueMontageName(const QString& base) const
{
    const auto taken = [this](const QString& name) {
        for (int i = 0; i < GetSize(); ++i)
            if (SameStoredName(m_Montages[i]->m_strName, name))
                return true;
        return false;
    };
    if (!taken(base))
        return base;
    // Counts up until a number is free: with "mono" and "Mono 1" listed, "mono" becomes "mono 2".
    // It ends because the list is finite.
    for (int k = 1;; ++k) {
        const QString name = base + QLatin1Char(' ') + QString::number(k);
        if (!taken(name))
            return name;
    }
}

void MontageLibrary::EraseMontageLibrary()
{
    CRegistryKey key(kLibraryKey);
    // From the last value down, so that deleting one cannot renumber those still to come.
    for (int i = key.GetValueCount() - 1; i >= 0; --i)
        key.DeleteValue(key.EnumValue(i));
}

void MontageLibrary::StoreInLibrary(const CMontage& montage)
{
    // The montage's name is the value's name, so storing overwrites a value of that name; a caller
    // that renames must delete the old value itself.
    CRegistryKey(kLibraryKey).SetString(montage.m_strName, montage.ToText());
}

QStringList MontageLibrary::EditorElectrodes(bool emptyHookupHasNone) const
{
    const CHookup* hookup = m_pHost ? m_pHost->GetMontageHookup() : nullptr;
    QStringList names;
    if (hookup)
        for (qsizetype e = 0; e < hookup->GetSize(); ++e)
            names << hookup->GetAt(e)->m_strName;
    // Without a hookup the fallback names are offered in either case. An empty hookup gets them
    // only when the flag is false, as in OnEditMontage; EditTrace passes true and then offers the
    // pseudo-electrodes alone.
    if (!hookup || (names.isEmpty() && !emptyHookupHasNone))
        for (const char* name : kFallbackElectrodes)
            names << QLatin1String(name);
    return names;
}

void MontageLibrary::EditTrace(int index)
{
    CMontage* montage = GetCurrentMontage();
    MontageDialogs* dialogs = Dialogs();
    // The index counts only shown traces while the host hides the hidden ones, so the same flag
    // has to be used when the trace is looked up again after the dialog.
    const bool shownOnly = m_pHost && m_pHost->IsHideHidden();
    CVmTrace* trace = montage && dialogs ? montage->GetTrace(index, shownOnly) : nullptr;
    if (!trace)
        return;
    QStringList choices = EditorElectrodes(true);
    for (qsizetype p = 0; p < montage->m_pseudoEls.GetSize(); ++p)
        choices << montage->m_pseudoEls[p]->m_strName;
    TraceProperties fields = TracePropertiesOf(*trace, choices);
    // Taken before the dialog opens, as the montage may no longer exist when it closes. The check
    // afterwards compares pointers first and reads through the montage only when they match.
    const quint64 serial = montage->GetSerial();
    if (!dialogs->EditTrace(fields))
        return;
    // The list may have been rebuilt while the dialog was open.
    if (FindBySerial(serial) != montage || montage->GetTrace(index, shownOnly) != trace)
        return;
    for (const QString* name : {&fields.first, &fields.second, &fields.name}) {
        const QString refusal = CheckMontageTextName(*name);
        if (!refusal.isEmpty()) {
            AfxMessageBox(refusal, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }
    // Reached only when all three names are accepted, so a refusal leaves the trace entirely as it
    // was.
    ApplyTraceProperties(fields, *trace);
    if (trace->m_dSensitivity <= 0)
        trace->m_dSensitivity = -1; // no sensitivity of 0 or below: the view's
    if (m_pHost)
        m_pHost->OnMontageTraceChanged();
    if (montage->m_bLibrary)
        OnSaveMontage();
    StoreMontagesInDoc();
}

// --- commands ---

bool MontageLibrary::CanGoNext() const
{
    return m_nHistoryPos + 1 < int(m_History.size());
}

bool MontageLibrary::CanGoPrevious() const
{
    // Position 0 is the oldest entry, so there is something before it only from 1 on.
    return m_nHistoryPos >= 1;
}

void MontageLibrary::OnNextMontage()
{
    if (!CanGoNext())
        return;
    // The position moves also when its montage is gone.
    if (const CMontage* montage = FindBySerial(m_History[size_t(++m_nHistoryPos)]))
        SelectMontage(IndexOf(montage), false);
}

void MontageLibrary::OnPrevMontage()
{
    if (!CanGoPrevious())
        return;
    if (const CMontage* montage = FindBySerial(m_History[size_t(--m_nHistoryPos)]))
        SelectMontage(IndexOf(montage), false);
}

void MontageLibrary::OnRenameMontage()
{
    if (const CMontage* montage = GetCurrentMontage()) {
        // Renames nothing yet: the serial marks which montage is to be renamed, and the new name
        // arrives in OnMontageEndLabelEdit.
        m_nPendingRename = montage->GetSerial();
        m_bListRefresh = true;
    }
}

void MontageLibrary::OnEditMontage()
{
    CMontage* current = GetCurrentMontage();
    MontageDialogs* dialogs = Dialogs();
    if (!current || !dialogs)
        return;
    // The editor works on a copy, so any answer other than OK or saving a variant drops the
    // changes, and a variant leaves the original untouched.
    CMontage edited;
    edited.Copy(*current);
    const quint64 serial = current->GetSerial();
    const int answer = dialogs->EditMontage(edited, EditorElectrodes(false));
    // The list may have been rebuilt while the editor was open.
    current = FindBySerial(serial);
    if (!current)
        return;
    if (answer == IDOK) {
        current->Copy(edited); // the library flag and OrderNumber stay
        SelectMontage(IndexOf(current), true);
        if (current->m_bLibrary)
            OnSaveMontage();
        StoreMontagesInDoc();
    } else if (answer == MontageDialogs::kSaveVariant) {
        auto* variant = new CMontage;
        variant->Copy(edited);
        AddNewMontage(variant,
                      MakeUniqueMontageName(FormatWithName(IDS_MONTAGE_VARIANT, edited.m_strName)));
    }
}

void MontageLibrary::AddNewMontage(CMontage* montage, const QString& name)
{
    // The list takes over the montage. Its name must be unique already: with the library flag set
    // here, OnSaveMontage does not look for namesakes and would overwrite their value. Selecting
    // comes before saving because OnSaveMontage works on the current montage.
    montage->m_strName = name;
    montage->m_bLibrary = 1;
    SelectMontage(int(m_Montages.Add(montage)), true);
    OnSaveMontage();
    StoreMontagesInDoc();
    OnRenameMontage();
}

void MontageLibrary::OnNewMontage()
{
    AddNewMontage(new CMontage, MakeUniqueMontageName(LoadStr(IDS_NEW_MONTAGE)));
}

void MontageLibrary::OnCopyMontage()
{
    const CMontage* current = GetCurrentMontage();
    if (!current)
        return;
    auto* copy = new CMontage;
    copy->Copy(*current);
    AddNewMontage(copy, MakeUniqueMontageName(FormatWithName(IDS_COPY_OF_MONTAGE, current->m_strName)));
}

void MontageLibrary::DeleteMontage(int i)
{
    // Flag and name are copied first, as the montage is gone after RemoveAt.
    const bool library = m_Montages[i]->m_bLibrary != 0;
    const QString name = m_Montages[i]->m_strName;
    m_Montages.RemoveAt(i);
    // Keeps the same montage current when an earlier one goes: with 4 current, removing 2 makes it
    // 3. When the current one itself is removed the index is left alone, and the caller has to
    // select anew.
    if (i < m_nMontage)
        --m_nMontage;
    if (library) {
        CRegistryKey key(kLibraryKey);
        if (key.ValueExists(name))
            key.DeleteValue(name);
    }
}

void MontageLibrary::OnDeleteMontage()
{
    const CMontage* current = GetCurrentMontage();
    if (!current)
        return;
    // The last montage cannot be deleted, so this command never leaves the list empty.
    if (GetSize() == 1) {
        AfxMessageBox(IDS_CANT_DELETE_LAST_MONTAGE, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (AfxMessageBox(FormatWithName(IDS_CONFIRM_DELETE_MONTAGE, current->m_strName),
                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    const int index = m_nMontage;
    // Read now, because the pointer must not be used after DeleteMontage.
    const bool library = current->m_bLibrary != 0;
    DeleteMontage(index);
    if (library)
        UpdateAllDocViews(HINT_MONTAGE_LIBRARY);
    // The follower moves into the freed index; after the last of five (index 4) is deleted, index
    // 3 is taken.
    SelectMontage(std::min(index, GetSize() - 1), true);
    StoreMontagesInDoc();
    // While this is set, OnMontageListItemChanged ignores the selection changes reported to it.
    m_bListFilling = true;
}

int MontageLibrary::FindLibraryNamesake(const QString& name, const CMontage* other) const
{
    // Montages outside the library do not count, as they have no stored value to collide with. The
    // montage being saved or renamed is passed as other, so that it does not match itself.
    for (int i = 0; i < GetSize(); ++i)
        if (m_Montages[i] != other && m_Montages[i]->m_bLibrary && SameStoredName(m_Montages[i]->m_strName, name))
            return i;
    return -1;
}

// False means the user declined and nothing was changed. True means the namesake has left the
// list, so indexes taken before the call may be off by one.
bool MontageLibrary::ReplaceNamesake(int i)
{
    if (AfxMessageBox(FormatWithName(IDS_MONTAGE_EXISTS, m_Montages[i]->m_strName),
                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return false;
    // Its value goes too: the name that replaces it may differ in case.
    DeleteMontage(i);
    return true;
}

void MontageLibrary::OnSaveMontage()
{
    CMontage* montage = GetCurrentMontage();
    if (!montage)
        return;
    // A montage already in the library owns its value and is overwritten without a question. For
    // another one each library namesake has to be given up first, searched afresh every time
    // because a deletion shifts the indexes; one refusal ends the save.
    if (!montage->m_bLibrary) {
        int namesake = FindLibraryNamesake(montage->m_strName, montage);
        for (; namesake >= 0; namesake = FindLibraryNamesake(montage->m_strName, montage))
            if (!ReplaceNamesake(namesake))
                return;
        m_nMontage = IndexOf(montage);
    }
    StoreInLibrary(*montage);
    UpdateAllDocViews(HINT_MONTAGE_LIBRARY);
    montage->m_bLibrary = 1;
    StoreMontagesInDoc();
    m_bListRefresh = true;
}

void MontageLibrary::OnSetDefaultMontage()
{
    const CMontage* montage = GetCurrentMontage();
    if (!montage || !montage->m_bLibrary)
        return;
    // Only the name is kept, and LoadMontageLibrary looks for it among the stored montages; hence
    // the condition above that the montage is in the library.
    m_strDefault = montage->m_strName;
    WriteProfileString(kMainSection, kDefaultEntry, m_strDefault);
    m_bListRefresh = true;
}

bool MontageLibrary::CanSetDefault() const
{
    const CMontage* montage = GetCurrentMontage();
    return montage && montage->m_bLibrary;
}

bool MontageLibrary::CanSave() const
{
    const CMontage* montage = GetCurrentMontage();
    return montage && !montage->m_bLibrary;
}

bool MontageLibrary::CanImport() const
{
    return QFileInfo(GetExchangeFilePath()).isFile();
}

void MontageLibrary::OnExportMontages()
{
    std::vector<MontageExchangeItem> items;
    for (int i = 0; i < GetSize(); ++i)
        items.push_back({m_Montages[i]->m_strName, m_Montages[i]->ToText()});
    const QByteArray bytes = FormatMontageExchange(items);
    QFile file(GetExchangeFilePath());
    // The outcome is noted before close, which may reset the file's error; asking for the error
    // afterwards catches a failure of the closing itself.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                         && file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError)
        AfxMessageBox(IDS_EXCHANGE_CANT_OPEN, MB_OK | MB_ICONEXCLAMATION);
}

void MontageLibrary::OnImportMontages()
{
    const QString path = GetExchangeFilePath();
    std::vector<MontageExchangeItem> items;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            AfxMessageBox(IDS_EXCHANGE_CANT_OPEN, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        // One byte more than the limit is asked for, so a file of exactly 64 MiB passes and a
        // longer one shows itself without being read whole.
        const QByteArray bytes = file.read(kMaxExchangeFileSize + 1);
        if (bytes.size() > kMaxExchangeFileSize || !ParseMontageExchange(bytes, items)) {
            AfxMessageBox(IDS_EXCHANGE_BAD_FORMAT, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }
    // Asked only after the file has been read and parsed, so a bad file cannot cost the user the
    // existing list. Yes erases list and library first, No adds to them, and Cancel, the preset
    // button, changes nothing.
    const int answer = AfxMessageBox(FormatWithName(IDS_EXCHANGE_ERASE_ALL, QDir::toNativeSeparators(path)),
                                     MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3);
    if (answer == IDCANCEL)
        return;
    if (answer == IDYES) {
        ClearMontageList();
        EraseMontageLibrary();
    }
    for (const MontageExchangeItem& item : items) {
        auto* montage = new CMontage;
        montage->FromText(item.text); // as much as the text gives
        // Checked against the list as it grows, so names repeated within the file are told apart
        // too, and imported montages never replace kept ones.
        montage->m_strName = MakeUniqueMontageName(item.name);
        montage->m_bLibrary = 1;
        m_Montages.Add(montage);
    }
    // Happens only after an erase with a file that holds no montages.
    if (m_Montages.IsEmpty())
        MakeDefaultMontageLibrary();
    for (int i = 0; i < GetSize(); ++i)
        StoreInLibrary(*m_Montages[i]);
    // Selected before the record is written, since StoreMontagesInDoc passes on m_nMontage, which
    // ClearMontageList may have set to -1.
    SelectMontage(0, false);
    UpdateAllDocViews(HINT_MONTAGE_LIBRARY);
    StoreMontagesInDoc();
    m_bListRefresh = true;
}

// --- the montage list control ---

bool MontageLibrary::OnMontageEndLabelEdit(CMontage* montage, const QString& text)
{
    // False rejects the typed label. The pointer is looked up in the list before anything is read
    // through it, as the montage may have gone during the edit.
    if (!montage || IndexOf(montage) < 0 || text.isEmpty())
        return false;
    if (text == montage->m_strName)
        return true; // its own name: nothing changes
    const QString refusal = CheckMontageTextName(text);
    if (!refusal.isEmpty()) {
        AfxMessageBox(refusal, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (montage->m_bLibrary) {
        // The montage itself is left out of the search, so changing only the case of its name
        // raises no question.
        const int namesake = FindLibraryNamesake(text, montage);
        if (namesake >= 0) {
            if (!ReplaceNamesake(namesake))
                return false;
            StoreMontagesInDoc();
            m_bListFilling = true;
            SelectMontage(IndexOf(montage), true);
        }
        // The old value goes before the new one is stored. The other way round, renaming "mono" to
        // "Mono" would delete the value just written, as both names mean the same one.
        CRegistryKey key(kLibraryKey);
        if (key.ValueExists(montage->m_strName))
            key.DeleteValue(montage->m_strName);
        montage->m_strName = text;
        StoreInLibrary(*montage);
        UpdateAllDocViews(HINT_MONTAGE_LIBRARY);
    }
    // For a montage outside the library this is the whole change, as it has no stored value to
    // move.
    montage->m_strName = text;
    StoreMontagesInDoc();
    if (m_pHost)
        m_pHost->OnMontageRenamed();
    return true;
}

void MontageLibrary::OnMontageListItemChanged(int selected)
{
    if (m_bListFilling)
        return;
    if (GetAt(selected)) {
        SelectMontage(selected, true);
        // SelectMontage asked for a refresh, but the change came from the list control, which
        // already shows this selection.
        m_bListRefresh = false;
    } else {
        // With nothing valid selected the current montage stays, and the refresh lets the control
        // show it again.
        m_bListRefresh = true;
    }
}

void MontageLibrary::OnMontageListMove(int target)
{
    const int current = m_nMontage;
    if (!GetAt(current))
        return;
    // The target is a gap counted before the move, from 0 to the list's size. In A B C D E, moving
    // B (1) to 4 puts it in front of E: detaching B shifts the gap to 3, giving A C D B E.
    int to = std::clamp(target, 0, GetSize());
    if (to != current) {
        CMontage* montage = m_Montages.Detach(current);
        if (current < to)
            --to;
        m_Montages.InsertAt(to, montage);
        m_nMontage = to;
        m_bListRefresh = true;
    }
    // Numbered from the end, so that sorting keeps this order.
    for (int i = 0; i < GetSize(); ++i) {
        CMontage* montage = m_Montages[i];
        montage->OrderNumber = GetSize() - i;
        if (montage->m_bLibrary)
            StoreInLibrary(*montage);
    }
    UpdateAllDocViews(HINT_MONTAGE_LIBRARY);
    StoreMontagesInDoc();
}
