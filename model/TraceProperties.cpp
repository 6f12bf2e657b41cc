/*
 * Carries trace settings to the dialog as texts and back again. One trace or several are turned
 * into fields, the check refuses names or a sensitivity that cannot be taken, and the apply step
 * parses the numbers. A negative number shows as empty text, and empty text comes back as -1. For
 * several traces the mixed flags decide which empty fields leave a trace alone.
 */
#include "model/TraceProperties.h"

#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "model/CVmTrace.h"
#include "model/MontageText.h"

#include <charconv>
#include <cmath>

QString TraceNumberText(double value)
{
    return value < 0 ? QString() : FormatSignificant(value, 3) + QLatin1Char(' ');
}

double TextToDouble(const QString& text, double fallback)
{
    const QByteArray bytes = text.toLatin1();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    // from_chars reads no "+": the sign is taken here.
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    double value = 0;
    const auto [stop, error] = std::from_chars(p, end, value, std::chars_format::general);
    if (stop == p || error != std::errc() || !std::isfinite(value))
        return fallback;
    if (negative)
        value = -value;
    // A zero counts only when the text itself begins with the digit: "0.0" gives 0, while ".0",
    // "-0" and " 0" give the fallback.
    if (value == 0 && !text.startsWith(QLatin1Char('0')))
        return fallback;
    return value;
}

TraceProperties TracePropertiesOf(const CVmTrace& trace, const QStringList& choices)
{
    TraceProperties props;
    props.choices = choices;
    props.first = trace.m_strFirst;
    props.second = trace.m_strSecond;
    props.name = trace.m_strName;
    props.sensitivity = TraceNumberText(trace.m_dSensitivity);
    props.highPass = TraceNumberText(trace.m_dHighPass);
    props.lowPass = TraceNumberText(trace.m_dLowPass);
    props.color = trace.m_nColor;
    return props;
}

void ApplyTraceProperties(const TraceProperties& props, CVmTrace& trace)
{
    // With no field marked mixed, an emptied text is stored too: a name becomes empty, a number
    // -1.
    ApplyTraceProperties(props, MixedTraceFields(), trace);
}

TraceProperties CommonTraceProperties(const std::vector<const CVmTrace*>& traces,
                                      const QStringList& choices, MixedTraceFields* mixed)
{
    MixedTraceFields differ;
    if (traces.empty()) {
        if (mixed)
            *mixed = differ;
        return TraceProperties{choices};
    }
    // The first trace is the measure for the others. The flags gather with |=, so one that is set
    // stays set when a later trace matches again.
    const CVmTrace& a = *traces.front();
    TraceProperties props = TracePropertiesOf(a, choices);
    // Values are compared, not their texts: 7.001 and 7.002 differ although
    // both show as "7".
    for (const CVmTrace* b : traces) {
        differ.first |= b->m_strFirst != a.m_strFirst;
        differ.second |= b->m_strSecond != a.m_strSecond;
        differ.name |= b->m_strName != a.m_strName;
        differ.sensitivity |= b->m_dSensitivity != a.m_dSensitivity;
        differ.highPass |= b->m_dHighPass != a.m_dHighPass;
        differ.lowPass |= b->m_dLowPass != a.m_dLowPass;
        differ.color |= b->m_nColor != a.m_nColor;
    }
    const std::pair<bool, QString*> texts[] = {
        {differ.first, &props.first},           {differ.second, &props.second},
        {differ.name, &props.name},             {differ.sensitivity, &props.sensitivity},
        {differ.highPass, &props.highPass},     {differ.lowPass, &props.lowPass},
    };
    for (const auto& [isMixed, text] : texts)
        if (isMixed)
            text->clear();
    if (differ.color)
        props.color = -1;
    if (mixed)
        *mixed = differ;
    return props;
}

void ApplyTraceProperties(const TraceProperties& props, const MixedTraceFields& mixed,
                          CVmTrace& trace)
{
    // A field stays as it is only when it was mixed and is still empty.
    const auto take = [](const QString& text, bool isMixed) { return !isMixed || !text.isEmpty(); };
    if (take(props.first, mixed.first))
        trace.m_strFirst = props.first;
    if (take(props.second, mixed.second))
        trace.m_strSecond = props.second;
    if (take(props.name, mixed.name))
        trace.m_strName = props.name;
    // With sensitivities 7 and 10 the field is mixed and empty, and each trace keeps its own;
    // typing 5 gives both 5.
    if (take(props.sensitivity, mixed.sensitivity))
        trace.m_dSensitivity = TextToDouble(props.sensitivity, -1);
    if (take(props.highPass, mixed.highPass))
        trace.m_dHighPass = TextToDouble(props.highPass, -1);
    if (take(props.lowPass, mixed.lowPass))
        trace.m_dLowPass = TextToDouble(props.lowPass, -1);
    // The -1 of a mixed or unchosen colour falls outside this range, so the trace keeps its
    // colour.
    if (props.color >= 0 && props.color <= 7)
        trace.m_nColor = props.color;
}

QString CheckTraceProperties(const TraceProperties& props, int* field)
{
    // The index is also the field number reported to the caller, so this order must stay.
    const QString* names[] = {&props.first, &props.second, &props.name};
    for (int i = 0; i < 3; ++i) {
        if (QString refusal = CheckMontageTextName(*names[i]); !refusal.isEmpty()) {
            if (field)
                *field = i;
            return refusal;
        }
    }
    // With 1 as the fallback, only a number actually read as 0 or less is refused, such as "0" or
    // "-5".
    if (!props.sensitivity.trimmed().isEmpty() && TextToDouble(props.sensitivity, 1) <= 0) {
        if (field)
            *field = 3;
        return LoadStr(IDS_SENSITIVITY_REFUSED);
    }
    return {};
}
