#pragma once
// The EEG properties without their widgets: the working channel schema of a
// device and its named, saved schemas. Nothing reaches the settings store
// before Commit; dropping the model discards every change, saves and
// deletions included.

#include "acquisition/CChannelSchema.h"
#include "acquisition/EegPropertiesRequest.h"

#include <memory>
#include <vector>

class EegPropertiesModel
{
public:
    /// The subkey of the driver key that holds the saved schemas.
    static const QString kSavedKey;

    explicit EegPropertiesModel(EegPropertiesRequest request);

    const EegPropertiesRequest& Request() const { return m_request; }
    CChannelSchema& Working() { return m_working; }
    const CChannelSchema& Working() const { return m_working; }
    int SavedCount() const { return int(m_saved.size()); }
    const CChannelSchema& Saved(int i) const { return *m_saved[size_t(i)]; }

    /// Reads the working schema from the driver key and the saved ones
    /// from its "saved_schemas".
    void Load();
    /// Writes the working schema into the driver key and replaces
    /// "saved_schemas" by the saved list.
    void Commit() const;

    // Bandwidth: the offered entries in order; the stored speed is the
    // position in this list.
    QStringList BandwidthEntries() const;
    /// The entry the working speed stands for; -1 when it is beyond the list.
    int BandwidthIndex() const;
    /// Takes entry \a index as the speed; an index outside the list (no
    /// choice) keeps the speed as it is.
    void SetBandwidthIndex(int index);

    // Channels.
    /// True when channel \a i is a check box; with model A only the inputs
    /// "LA", "RA" and "ECG" are (by the device's names), the other channels
    /// are labels.
    bool IsCheckable(int i) const;
    /// The channel that follows \a i when it is ticked: with model A, "LA"
    /// and the last "RA" follow each other. -1 for none.
    int LinkedChannel(int i) const;
    /// Ticks or clears channel \a i and the channel linked to it.
    void SetActive(int i, bool active);
    /// The text of channel \a i's control: its name, "++" after it on
    /// model A's check boxes.
    QString ChannelText(int i) const;

    // The saved-schemas list as the combo shows it.
    struct Entry {
        QString text;
        int saved = -1; // index into the saved list; -1 for the working entry
    };
    /// Every saved schema by name, then, unless one equals the working
    /// schema, "%s (modified)" (a saved one has its name) or "%s
    /// (current)". \a selected receives the entry to select.
    std::vector<Entry> Entries(int* selected) const;
    /// The saved schema equal to the working one; -1 for none.
    int SelectedSaved() const;
    /// Copies saved schema \a i into the working one.
    void Choose(int i);
    /// Drops saved schema \a i.
    void Delete(int i);

    // Saving under a name.
    enum class SaveCheck { Empty, Refused, Overwrite, Free };
    /// What saving under \a name means: Empty or Refused (a name the store
    /// cannot keep) asks again, Overwrite asks first, Free saves.
    SaveCheck CheckName(const QString& name) const;
    /// Names the working schema \a name and stores a copy under it,
    /// replacing a saved one of that name.
    void SaveAs(const QString& name);
    /// Why \a name cannot name a saved schema (a "\" separates levels of
    /// the store, a control character cannot be stored); empty when it can.
    static QString RefuseName(const QString& name);

private:
    int FindSaved(const QString& name) const;
    int FindChannel(const QString& name, bool last) const;

    EegPropertiesRequest m_request;
    CChannelSchema m_working;
    std::vector<std::unique_ptr<CChannelSchema>> m_saved;
};
