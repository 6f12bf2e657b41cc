#pragma once
// The montages a view offers: those of the montage library, which every
// record and view of the installation shares, followed by those that only
// the view's record carries. The library is the settings key "Montages",
// one string value per montage (its name, its montage text), with the
// default montage's name in "Main"/"sDefaultMontage"; the exchange file
// (MontageExchange.h) takes a list out and brings it back.
//
// Every change of the library ends with update hint 8 to the other views,
// which load it again; every change of the list or of the current montage
// ends with a copy of the list in the record (StoreMontagesInDoc). The
// history of montages made current holds them by identity, so Next and
// Previous never land on a montage made after the one they remember was
// deleted.
//
// User-interface thread only.

#include "model/COwnedArray.h"
#include "model/CMontage.h"
#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>

#include <vector>

class CHookup;
class MontageDialogs;

/// The record a montage list belongs to.
struct MontageRecord {
    COwnedArray<CMontage>* montages = nullptr; // null: no record
    int* current = nullptr;                    // the record's current montage index
    QString title;
};

/// What the montage list asks of its view.
class MontageLibraryHost
{
public:
    virtual ~MontageLibraryHost() = default;

    virtual MontageRecord GetMontageRecord() = 0;
    /// The hookup whose electrodes the editors offer; null when none.
    virtual const CHookup* GetMontageHookup() const = 0;
    /// True while rows are laid out for shown traces only.
    virtual bool IsHideHidden() const = 0;
    /// The current montage was chosen again: drop the measurement, select
    /// it in the montage combo, repaint.
    virtual void OnCurrentMontageChanged() = 0;
    /// A montage was renamed: the montage combo shows the new name.
    virtual void OnMontageRenamed() = 0;
    /// A trace of the current montage changed: repaint traces and labels.
    virtual void OnMontageTraceChanged() = 0;
    /// Tells every view of every record \a hint: 5 from no view, 8 from
    /// this one.
    virtual void UpdateAllDocViews(UINT hint) = 0;
};

class MontageLibrary
{
public:
    /// The fallback when neither library nor record has a montage.
    static const QString kDefaultMontageName; // "mono"
    /// The settings key of the library.
    static const QString kLibraryKey;         // "Montages"

    explicit MontageLibrary(MontageLibraryHost* host = nullptr) : m_pHost(host) {}
    MontageLibrary(const MontageLibrary&) = delete;
    MontageLibrary& operator=(const MontageLibrary&) = delete;

    void SetHost(MontageLibraryHost* host) { m_pHost = host; }

    // --- the list ---

    int GetSize() const { return int(m_Montages.GetSize()); }
    CMontage* GetAt(int i) const;
    int GetCurrentIndex() const { return m_nMontage; }
    CMontage* GetCurrentMontage() const { return GetAt(m_nMontage); }
    /// The index of \a montage in the list, -1 when it is not there.
    int IndexOf(const CMontage* montage) const;
    /// The montage of the list with that serial; null when none.
    CMontage* FindBySerial(quint64 serial) const;
    const QString& GetDefaultName() const { return m_strDefault; }
    /// The list's picture of montage \a i: 2 the default library montage,
    /// 1 another library montage, 0 one of the record only.
    int GetImage(int i) const;
    /// Appends \a montage (the list owns it) as it is, library untouched:
    /// for tools that show a record's own montages.
    void AddMontage(CMontage* montage) { m_Montages.Add(montage); }

    // --- building the list ---

    /// The library (its default "mono" again when it is empty), then the
    /// record's montages not in it, under names no other montage of the
    /// list bears; the record's current montage, else the default one,
    /// becomes current.
    void InitMontages();
    void ClearMontageList();
    /// Appends the library's montages that have traces; returns the index
    /// of the default one, or -1.
    int LoadMontageLibrary();
    /// Appends a copy of each record montage that no montage of the list
    /// equals (names compared whatever their case), renamed when another
    /// montage bears its name; returns the list index of the record's
    /// current montage, or -1.
    int MergeDocumentMontages();
    /// The fallback library: "mono", current and stored.
    void MakeDefaultMontageLibrary();
    /// Appends the fallback library's "mono" as a library montage, the
    /// default one, not stored yet.
    CMontage* AddDefaultMontage();
    /// True when \a a comes before \a b: the larger OrderNumber first.
    static bool CompareMontageOrder(const CMontage& a, const CMontage& b);
    /// Another view changed the library (hint 8): the record's montages
    /// count as the record's own until the library is loaded again.
    void OnLibraryChanged();

    /// Makes montage \a index current; \a push records it in the history.
    void SelectMontage(int index, bool push);
    /// Hint 5 to every view, then the record's montages become copies of
    /// the list and its current index this one.
    void StoreMontagesInDoc();
    /// \a base, or base + " " + k for the first k = 1, 2, ... that no
    /// montage of the list is named (the store's names ignore case).
    QString MakeUniqueMontageName(const QString& base) const;
    /// Deletes every montage of the library.
    static void EraseMontageLibrary();
    /// The trace dialog on trace \a index of the current montage (counting
    /// shown traces only while hidden ones are left out).
    void EditTrace(int index);

    // --- commands ---

    void OnNextMontage();
    void OnPrevMontage();
    void OnRenameMontage();
    void OnEditMontage();
    void OnNewMontage();
    void OnCopyMontage();
    void OnDeleteMontage();
    void OnSaveMontage();
    void OnSetDefaultMontage();
    void OnExportMontages();
    void OnImportMontages();

    /// The list has a current montage (it has, once built).
    bool HasCurrentMontage() const { return GetCurrentMontage() != nullptr; }
    bool CanGoNext() const;
    bool CanGoPrevious() const;
    /// A current montage and an editor.
    bool CanEdit() const { return HasCurrentMontage() && Dialogs(); }
    /// A current montage of the library.
    bool CanSetDefault() const;
    /// A current montage of the record only.
    bool CanSave() const;
    /// The exchange file exists.
    bool CanImport() const;
    /// The editors exist; null when they do not.
    static MontageDialogs* Dialogs();

    // --- the montage list control ---

    /// The label of \a montage was edited to \a text; false refuses it.
    bool OnMontageEndLabelEdit(CMontage* montage, const QString& text);
    /// Row \a selected of the list was selected (-1: none).
    void OnMontageListItemChanged(int selected);
    /// The current montage was dragged before row \a target (the row count:
    /// to the end).
    void OnMontageListMove(int target);

    /// The list control must be filled again.
    bool m_bListRefresh = true;
    /// The list control is being filled: its selection changes are not the
    /// user's.
    bool m_bListFilling = false;
    /// The serial of the montage whose label the next fill opens for
    /// editing; 0 for none.
    quint64 m_nPendingRename = 0;

    // --- the exchange file ---

    /// Where the exchange file lives; empty: the process's current folder.
    void SetExchangeFolder(const QString& folder) { m_strExchangeFolder = folder; }
    QString GetExchangeFilePath() const;

private:
    MontageRecord Record() const;
    /// Stores \a montage under its name in the library.
    static void StoreInLibrary(const CMontage& montage);
    void UpdateAllDocViews(UINT hint) const;
    /// Appends \a montage as a library montage and goes on as a new one
    /// does: current, stored, copied to the record, its label edited.
    void AddNewMontage(CMontage* montage, const QString& name);
    /// Removes and deletes montage \a i; a library montage leaves the
    /// library too.
    void DeleteMontage(int i);
    /// The first other library montage named \a name; -1 when none.
    int FindLibraryNamesake(const QString& name, const CMontage* other) const;
    QStringList EditorElectrodes(bool emptyHookupHasNone) const;
    /// Asks whether library montage \a i, whose name another montage takes,
    /// may go; deletes it on Yes, false on No.
    bool ReplaceNamesake(int i);

    MontageLibraryHost* m_pHost;
    COwnedArray<CMontage> m_Montages;
    int m_nMontage = -1;
    QString m_strDefault;
    std::vector<quint64> m_History; // serials of the montages made current
    int m_nHistoryPos = -1;
    QString m_strExchangeFolder;
};
