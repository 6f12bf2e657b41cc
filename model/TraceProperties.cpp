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
    trace.m_strFirst = props.first;
    trace.m_strSecond = props.second;
    trace.m_strName = props.name;
    trace.m_dSensitivity = TextToDouble(props.sensitivity, -1);
    trace.m_dHighPass = TextToDouble(props.highPass, -1);
    trace.m_dLowPass = TextToDouble(props.lowPass, -1);
    if (props.color >= 0 && props.color <= 7)
        trace.m_nColor = props.color;
}

QString CheckTraceProperties(const TraceProperties& props, int* field)
{
    const QString* names[] = {&props.first, &props.second, &props.name};
    for (int i = 0; i < 3; ++i) {
        if (QString refusal = CheckMontageTextName(*names[i]); !refusal.isEmpty()) {
            if (field)
                *field = i;
            return refusal;
        }
    }
    if (!props.sensitivity.trimmed().isEmpty() && TextToDouble(props.sensitivity, 1) <= 0) {
        if (field)
            *field = 3;
        return LoadStr(IDS_SENSITIVITY_REFUSED);
    }
    return {};
}
