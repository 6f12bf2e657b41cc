/*
 * Holds the fixed button tables of the toolbars and converts the view toolbar's layout to and from
 * its stored bytes. Load passes what the profile holds through FromBytes, which drops ids outside
 * the palette and falls back to the default layout when no button is left. Save writes the ids as
 * given, so the palette check happens on reading only.
 */
#include "shell/ToolbarLayout.h"

#include "core/settings/Profile.h"
#include "shell/ShellCommandIds.h"

#include <algorithm>

namespace {

constexpr UINT kMain[] = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILES_INDEX};

// Every button of the view toolbar's resource, in its order.
constexpr UINT kPalette[] = {
    ID_FILE_NEW_RECORD,
    ID_FILE_OPEN,
    ID_FILE_SAVE,
    ID_SEPARATOR,
    57608, // Print direct
    57634, // Copy
    ID_SEPARATOR,
    ID_COMBO_MONTAGE,
    ID_SEPARATOR,
    ID_COMBO_SPEED,
    ID_SEPARATOR,
    ID_COMBO_SENSITIVITY,
    ID_SEPARATOR,
    ID_COMBO_HIGHPASS,
    ID_SEPARATOR,
    ID_COMBO_LOWPASS,
    ID_SEPARATOR,
    ID_VIEW_NOTCH50,
    ID_EEG_STOP,
    ID_EEG_MONITOR,
    ID_EEG_RECORD,
    ID_SEPARATOR,
    ID_EEG_PHOTIC,
    ID_EEG_SOUND,
    ID_SEPARATOR,
    ID_SLIDER_TOLERANCE,
    ID_SEPARATOR,
    33032, // video capture
    33033, // 2nd video capture
    33063, // Video
    33064, // Video 2
    ID_FILES_INDEX,
    ID_SETTINGS,
    ID_EDIT_UNDO,
    ID_EDIT_REDO,
    ID_SEPARATOR,
    32801, // Delete selection
    ID_PATIENT_INFO,
    ID_VIEW_FULL_SCREEN,
    ID_EEG_IMPEDANCE,
    ID_SELECT_MONTAGE,
    232,   // Next montage
    233,   // Previous montage
    ID_WINDOW_EVENTS,
    ID_WINDOW_INTERVALS,
    ID_SEPARATOR,
    ID_WINDOW_EVENT_TEMPLATES,
    ID_EEG_PROPERTIES,
    ID_SEPARATOR,
    ID_WINDOW_NEW,
    ID_WINDOW_CASCADE,
    ID_WINDOW_TILE_HORZ,
    ID_WINDOW_TILE_VERT,
    292,   // Ruler
    295,   // Manual measure
    ID_ANALYSIS_SHOW,
    ID_APP_ABOUT,
    ID_EVENT_HYPERVENTILATION,
    ID_EVENT_EYES_OPEN,
    ID_EVENT_EYES_CLOSED,
};
// Catches a button added or lost by accident; a deliberate change of the table must change this
// count too.
static_assert(std::size(kPalette) == 60);

// 57608 is the direct print.
constexpr UINT kDefault[] = {
    ID_FILE_NEW_RECORD, ID_FILE_OPEN, ID_FILE_SAVE, ID_SEPARATOR, 57608, ID_SEPARATOR, ID_COMBO_MONTAGE,
    ID_SEPARATOR, ID_COMBO_SPEED, ID_SEPARATOR, ID_COMBO_SENSITIVITY, ID_SEPARATOR, ID_COMBO_HIGHPASS,
    ID_SEPARATOR, ID_COMBO_LOWPASS, ID_SEPARATOR, ID_EEG_STOP, ID_EEG_MONITOR, ID_EEG_RECORD, ID_SEPARATOR,
    ID_EEG_PHOTIC, ID_EEG_SOUND, ID_SEPARATOR, ID_EVENT_HYPERVENTILATION, ID_EVENT_EYES_OPEN,
    ID_EVENT_EYES_CLOSED, ID_SEPARATOR, ID_SLIDER_TOLERANCE,
};
static_assert(std::size(kDefault) == 28);

// 33873 and 33874: the peak-to-peak and mean-offset value modes.
constexpr UINT kMaster[] = {ID_VIEW_REJECT50, ID_VIEW_DISCHARGE_FILTERS, ID_SEPARATOR, ID_VIEW_CALIBRATION,
                            ID_SEPARATOR, 33873, 33874, ID_SEPARATOR, ID_FILE_STRUCTURE};

const QString kSection = QStringLiteral("MainFrameToolBar");
const QString kEntry = QStringLiteral("main");

} // namespace

namespace ToolbarLayout {

// The spans of these four functions view constant tables that live as long as the program, so
// callers may keep them.
std::span<const UINT> MainButtons()
{
    return kMain;
}

std::span<const UINT> ViewPalette()
{
    return kPalette;
}

std::span<const UINT> MasterButtons()
{
    return kMaster;
}

std::span<const UINT> DefaultViewLayout()
{
    return kDefault;
}

bool InPalette(UINT id)
{
    return std::find(std::begin(kPalette), std::end(kPalette), id) != std::end(kPalette);
}

QByteArray ToBytes(std::span<const UINT> ids)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(ids.size() * 4));
    // The lowest byte goes first whatever the machine's byte order: 57608 is 0xE108 and is stored
    // as 08 E1 00 00.
    for (UINT id : ids)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.append(char((id >> shift) & 0xFF));
    return bytes;
}

std::vector<UINT> FromBytes(const QByteArray& bytes)
{
    std::vector<UINT> ids;
    // A length that is no multiple of four is rejected whole, not read up to the last full id.
    if (bytes.size() % 4 == 0) {
        for (qsizetype i = 0; i < bytes.size(); i += 4) {
            UINT id = 0;
            // Starts at the highest byte, so that each shift makes room for the next lower one: 08
            // E1 00 00 gives 57608 again. The unsigned cast stops a byte such as E1 from spreading
            // its sign over the upper bits.
            for (int b = 3; b >= 0; --b)
                id = id << 8 | UINT(static_cast<unsigned char>(bytes[i + b]));
            if (InPalette(id))
                ids.push_back(id);
        }
    }
    // True for an empty list as well as for one of separators alone. A layout saved without any
    // button therefore comes back as the default one.
    if (std::none_of(ids.begin(), ids.end(), [](UINT id) { return id != 0; }))
        ids.assign(std::begin(kDefault), std::end(kDefault));
    return ids;
}

std::vector<UINT> Load()
{
    QByteArray bytes;
    GetProfileBinary(kSection, kEntry, bytes);
    return FromBytes(bytes);
}

void Save(std::span<const UINT> ids)
{
    WriteProfileBinary(kSection, kEntry, ToBytes(ids));
}

} // namespace ToolbarLayout
