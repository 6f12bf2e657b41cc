/*
 * Builds the display text of event templates and renames and reorders them.
 */
#include "shell/EventTemplates.h"

#include "model/CVmEvent.h"

namespace EventTemplates {

QString RowText(const CVmEvent& t)
{
    if (t.m_strSpare.isEmpty())
        return t.m_strLabel;
    return QStringLiteral("%1 (%2)").arg(t.m_strLabel, t.m_strSpare);
}

QString OneLine(const QString& text)
{
    QString line = text;
    for (QChar& c : line)
        if (c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85))
            c = u' ';
    return line;
}

// The spare text goes with the label hv: leaving that label clears it, taking it sets it from
// hvKey. The old label must be tested before it is overwritten. An empty name changes nothing.
bool Rename(CVmEvent& t, const QString& text, const QString& hv, const QString& hvKey)
{
    const QString label = OneLine(text);
    if (label.isEmpty())
        return false;
    if (t.m_strLabel == hv)
        t.m_strSpare.clear();
    t.m_strLabel = label;
    if (label == hv)
        t.m_strSpare = OneLine(hvKey);
    return true;
}

int Move(std::vector<CRefPtr<CVmEvent>>& templates, int source, int target)
{
    const int count = int(templates.size());
    if (source < 0 || source >= count || target < 0 || target > count)
        return -1;
    CRefPtr<CVmEvent> moved = templates[size_t(source)];
    templates.erase(templates.begin() + source);
    // The target is a gap counted before the removal, so moving 0 to gap 2 inserts at 1.
    if (source < target)
        --target;
    templates.insert(templates.begin() + target, std::move(moved));
    return target;
}

} // namespace EventTemplates
