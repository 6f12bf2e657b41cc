#pragma once
// What the trace properties dialog edits: the texts of one trace's fields,
// or the fields common to several. The numbers stay texts in the dialog;
// these helpers fill them from a trace and convert them back.

#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>

#include <vector>

class CVmTrace;

/// "The sensitivity must be ...": the refusal of a sensitivity at or below 0.
constexpr UINT IDS_SENSITIVITY_REFUSED = 39101;

struct TraceProperties {
    QStringList choices;  // electrode and pseudo-electrode names offered
    QString first;
    QString second;
    QString sensitivity;  // uV/mm
    QString highPass;     // Hz
    QString lowPass;      // Hz
    int color = 0;        // 0..7; -1: none chosen
    QString name;
};

/// A number as the dialog shows it: three significant digits and a blank,
/// empty for the view's own setting (a negative value).
QString TraceNumberText(double value);
/// A typed number read as the C library reads it, whatever the locale:
/// leading blanks, then the longest number. Empty text, no number, or a
/// result of 0 from a text that does not start with "0" give \a fallback,
/// as does a result too large for a double.
double TextToDouble(const QString& text, double fallback);

/// The dialog's fields for \a trace, with \a choices offered.
TraceProperties TracePropertiesOf(const CVmTrace& trace, const QStringList& choices);
/// Stores the fields into \a trace: the names as typed, the numbers through
/// TextToDouble with -1 (the view's setting) as fallback, the colour unless
/// none was chosen.
void ApplyTraceProperties(const TraceProperties& props, CVmTrace& trace);

/// Which fields differ among traces edited together.
struct MixedTraceFields {
    bool first = false;
    bool second = false;
    bool name = false;
    bool sensitivity = false;
    bool highPass = false;
    bool lowPass = false;
    bool color = false;
};

/// The fields of several traces edited together (at least one): those of
/// the first, with each field that another trace differs in emptied (the
/// colour -1) and marked in \a mixed.
TraceProperties CommonTraceProperties(const std::vector<const CVmTrace*>& traces,
                                      const QStringList& choices, MixedTraceFields* mixed);
/// As ApplyTraceProperties, except that a field marked mixed and left empty
/// keeps the trace's own value.
void ApplyTraceProperties(const TraceProperties& props, const MixedTraceFields& mixed,
                          CVmTrace& trace);

/// Empty when the fields can be taken, else the message for the first that
/// cannot, and in \a field which one (0 first, 1 second, 2 name,
/// 3 sensitivity). Names must be carried by the montage text; a typed
/// sensitivity must be above 0.
QString CheckTraceProperties(const TraceProperties& props, int* field = nullptr);
