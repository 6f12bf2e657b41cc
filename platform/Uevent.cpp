/*
 * Splits a device text into header and fields, then answers lookups by scanning the fields in
 * order. NUL and newline both end a field, so one parser handles both layouts.
 */
#include "platform/Uevent.h"

QByteArray Uevent::Value(QByteArrayView key) const
{
    for (const auto& [name, value] : m_fields)
        if (name == key)
            return value;
    return {};
}

bool Uevent::IsHidNodeChange() const
{
    const QByteArray action = Value("ACTION");
    // Relies on the ACTION field, not the header, so a text with only a header does not count.
    return Value("SUBSYSTEM") == "hidraw" && (action == "add" || action == "remove");
}

Uevent Uevent::Parse(QByteArrayView text)
{
    Uevent event;
    bool first = true;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\0' && text[end] != '\n')
            ++end;
        const QByteArrayView field = text.sliced(start, end - start);
        start = end + 1;
        if (field.isEmpty())
            continue;
        const qsizetype eq = field.indexOf('=');
        if (eq < 0) {
            const qsizetype at = field.indexOf('@');
            // Only the first non-empty piece can be the header: "add@/devices/x" gives "add" and
            // "/devices/x".
            if (first && at > 0) {
                event.m_action = field.first(at).toByteArray();
                event.m_devpath = field.sliced(at + 1).toByteArray();
            }
        } else if (eq > 0) {
            // Split at the first "=", so "A=b=c" keeps "b=c" as its value.
            event.m_fields.append({field.first(eq).toByteArray(), field.sliced(eq + 1).toByteArray()});
        }
        first = false;
    }
    return event;
}
