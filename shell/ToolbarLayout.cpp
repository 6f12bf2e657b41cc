#include "shell/ToolbarLayout.h"

#include "core/settings/Profile.h"

#include <algorithm>

namespace {

constexpr UINT kMain[] = {57600, 57601, 32858};

// Every button of the view toolbar's resource, in its order.
constexpr UINT kPalette[] = {
    32915, // Create new
    57601, // Open
    57603, // Save
    0,
    57608, // Print direct
    57634, // Copy
    0,
    32794, // Montage (combo)
    0,
    32797, // Paper speed (combo)
    0,
    32796, // Sensitivity (combo)
    0,
    32844, // HP filter (combo)
    0,
    32834, // LP filter (combo)
    0,
    33872, // Filter 50Hz
    32819, // Stop
    32817, // Monitor
    32818, // Record
    0,
    32824, // Photic
    32826, // Sound
    0,
    281,   // Measure tolerance (slider)
    0,
    33032, // video capture
    33033, // 2nd video capture
    33063, // Video
    33064, // Video 2
    32858, // Checkup list
    33002, // Program settings
    57643, // Edit Undo
    57644, // redo
    0,
    32801, // Delete selection
    32857, // Patient and checkup information
    32845, // Full screen (switch)
    32829, // EEG impedance check
    32799, // Montages list
    232,   // Next montage
    233,   // Previous montage
    32887, // Event list
    33091, // Named intervals
    0,
    33858, // Event templates
    32838, // EEG recording parameters
    0,
    57648, // another window for the document
    57650, // cascade
    57651, // tile horizontally
    57652, // tile vertically
    292,   // Ruler
    295,   // Manual measure
    4146,  // Spectral analysis
    57664, // About
    32862, // Event Hyperventilation
    32860, // Event Eyes open
    32861, // Event Eyes closed
};
static_assert(std::size(kPalette) == 60);

constexpr UINT kDefault[] = {32915, 57601, 57603, 0, 57608, 0, 32794, 0, 32797, 0,
                             32796, 0,     32844, 0, 32834, 0, 32819, 32817, 32818, 0,
                             32824, 32826, 0,     32862, 32860, 32861, 0, 281};
static_assert(std::size(kDefault) == 28);

constexpr UINT kMaster[] = {4130, 4131, 0, 33831, 0, 33873, 33874, 0, 33112};

const QString kSection = QStringLiteral("MainFrameToolBar");
const QString kEntry = QStringLiteral("main");

} // namespace

namespace ToolbarLayout {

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
    for (UINT id : ids)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.append(char((id >> shift) & 0xFF));
    return bytes;
}

std::vector<UINT> FromBytes(const QByteArray& bytes)
{
    std::vector<UINT> ids;
    if (bytes.size() % 4 == 0) {
        for (qsizetype i = 0; i < bytes.size(); i += 4) {
            UINT id = 0;
            for (int b = 3; b >= 0; --b)
                id = id << 8 | UINT(static_cast<unsigned char>(bytes[i + b]));
            if (InPalette(id))
                ids.push_back(id);
        }
    }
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
