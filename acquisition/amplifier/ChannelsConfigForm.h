#pragma once
// The model A amplifier's record as the channels dialog shows it, in text,
// and read back from that text. Reading is all or nothing: a text that
// does not parse leaves the record as it was and names the control.

#include "acquisition/amplifier/CEepromRecord.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace ChannelsConfig {

/// The slot rows the dialog shows (the two reference slots have a row of
/// their own).
constexpr int kRows = 20;
constexpr int kTrimLimit = 127;

/// The channel counts offered for the model A2 series (the "Vm520K3" box
/// ticked) or for model A.
QList<int> CountEntries(bool seriesA2);
/// The series InitEeprom takes for the box: 2 ticked, 1 not.
inline int Series(bool seriesA2) { return seriesA2 ? 2 : 1; }

struct Form {
    bool seriesA2 = false;
    int count = 0; // 0: no count chosen
    QString serial, adcToUv, adcToKohm, otherScale, referenceScale, flags;
    std::array<QString, kRows> adc, imp, xy;
    std::array<bool, kRows> enabled{};
    QString refImp, refXy1, refXy2; // slots 20 and 21
};

/// What failed while reading a form: the message and the field's control
/// (one of the Field values, or a row's first, see FieldOf).
struct Refusal {
    QString message;
    int field = -1;
};

/// Fields that a refusal can point to; rows count from their column's first.
enum Field {
    kSerial = 0,
    kAdcToUv,
    kAdcToKohm,
    kOtherScale,
    kReferenceScale,
    kFlags,
    kRefImp,
    kRefXy1,
    kRefXy2,
    kAdcRow0 = 100,
    kImpRow0 = 200,
    kXyRow0 = 300,
};

/// The texts of \a record.
Form Show(const CEepromRecord& record);
/// Reads \a form into \a record: the count (kept when none is chosen),
/// serial number (held to 0..65535), the scales, the flags, each row's
/// trims (held to +-127) and position (two digits, column and row 0..9),
/// and type 255 for the rows from the count on; the reference slots take
/// type 12, no gain trim, the "Ref" impedance trim and their positions. A
/// text the record already shows keeps its value exactly. The series is
/// not read (a count chosen applies it). On a refusal \a record is left
/// as it was.
Refusal Read(const Form& form, CEepromRecord& record);

/// The lines of a pasted column, at most kRows: lines end with "\r\n" (a
/// lone "\n" too), the text after the last break counts as a line, and an
/// empty line ends the column.
QStringList PasteLines(const QString& text);

/// A float as the edits show it: the shortest text that reads back to it.
QString FormatFloat(float value);

} // namespace ChannelsConfig
