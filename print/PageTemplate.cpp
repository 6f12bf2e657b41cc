/*
 * Turns a header or footer template into the text of one page. ExpandPageTemplate picks the
 * layout's template, ExpandPageText walks through it, and Macro supplies the value behind each
 * code from the view, its document or the page numbers. A code whose source is null is still used
 * up and inserts nothing, so a template can be expanded without a record.
 */
#include "print/PageTemplate.h"

#include "core/strings/ResFormat.h"
#include "display/CEegDisplay.h"
#include "display/DisplayStrings.h"
#include "print/CPageSetup.h"
#include "print/PrintStrings.h"
#include "storage/CVmDoc.h"

#include <algorithm>

namespace {

// A table text's "%d"s filled in order: the table never decides how the
// arguments are read.
QString WithNumbers(UINT id, std::initializer_list<int> numbers)
{
    QString text = LoadStr(id);
    for (const int n : numbers) {
        const qsizetype at = text.indexOf(QStringLiteral("%d"));
        // Each number replaces the first "%d" left: "p. %d of %d" with 2 and 5 becomes "p. 2 of
        // %d", then "p. 2 of 5". Surplus numbers are dropped and surplus "%d"s stay in the text.
        if (at < 0)
            break;
        text.replace(at, 2, QString::number(n));
    }
    return text;
}

// What code \a code stands for; false for a character that is no code.
bool Macro(QChar code, const CEegDisplay* view, int page, int count, const COleDateTime& time,
           QString& out)
{
    // Each source depends on the one before, so a null view also means no document and no patient.
    const CVmDoc* doc = view ? view->GetDocument() : nullptr;
    const CFileSummary* patient = doc ? &doc->m_FileSummary : nullptr;
    // A year of -1 counts as unknown and leaves out the birth year and the age.
    const bool yearKnown = patient && patient->m_nYear != -1;
    switch (code.unicode()) {
    case 'N':
        if (patient)
            out = patient->m_strFamily + u' ' + patient->m_strFirst + u' ' + patient->m_strSecond + u' ';
        return true;
    // The ID and the title are inserted without the trailing space that the other values carry, so
    // a template has to bring its own separator after them.
    case 'n':
        if (patient)
            out = patient->m_strID;
        return true;
    case 'B':
        if (yearKnown)
            out = WithNumbers(IDS_BIRTH_YEAR, {patient->m_nYear}) + u' ';
        return true;
    case 'A':
        if (yearKnown)
            out = doc->GetPatientAgeText() + u' ';
        return true;
    case 'b':
        if (patient)
            out = QStringLiteral("%1/%2/%3 ").arg(patient->m_nDay).arg(patient->m_nMonth).arg(patient->m_nYear);
        return true;
    case 'D':
        if (doc)
            out = doc->GetStartDateText() + u' ';
        return true;
    case 'V':
        if (view)
            out = WithNumbers(IDS_PAPER_SPEED_MM_S, {view->m_nPaperSpeed}) + u' ';
        return true;
    case 'S':
        if (view)
            out = FormatValueUnitRes(view->m_dSensitivity, IDS_UNIT_UV) + u' ';
        return true;
    case 'F':
        if (view)
            out = FormatValueUnitRes(view->GetHighPass(), IDS_FILTER_HZ) + QStringLiteral(" - ")
                  + FormatValueUnitRes(view->GetLowPass(), IDS_FILTER_HZ) + u' ';
        return true;
    case 'T':
        if (doc)
            out = doc->GetTitle();
        return true;
    case 'P':
        if (count > 1)
            out = WithNumbers(IDS_PAGE_OF, {page, count}) + u' ';
        return true;
    case 's':
        if (doc) {
            CEventStateList states;
            doc->GetEventStates(time, states);
            out = states.GetStateText(time) + u' ';
        }
        return true;
    default:
        return false;
    }
}

} // namespace

QString ExpandPageText(const QString& text, const CEegDisplay* view, int page, int count,
                       const COleDateTime& time)
{
    QString out;
    out.reserve(text.size());
    // The limit is shared by all codes of one text; the template's own characters do not count
    // towards it.
    qsizetype room = kMaxTemplateInsert;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Declared inside the loop so that every code starts from an empty value, since Macro
        // leaves it untouched when it has nothing to insert.
        QString value;
        // "&" with a code: both characters are used up. Any other "&" is
        // copied and the character after it is read on its own, so "&&"
        // stays "&&".
        if (text[i] == u'&' && i + 1 < text.size() && Macro(text[i + 1], view, page, count, time, value)) {
            // Inserted text is not scanned again, so an "&" in a patient's name stays as it is.
            // After a value of 4000 characters 96 are left: a next one of 200 is cut to 96, and
            // later codes insert nothing.
            out += QStringView(value).left(room);
            room -= std::min(room, value.size());
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

QString ExpandPageTemplate(const CPageSetup& setup, bool footer, const CEegDisplay* view, int page,
                           int count, int layout, const COleDateTime& time)
{
    // An index outside the layouts takes the nearest one, -1 giving 0 and 9 giving 4, so the
    // arrays are not read out of bounds.
    const size_t i = size_t(std::clamp(layout, 0, CPageSetup::kLayouts - 1));
    return ExpandPageText(footer ? setup.m_strFooter[i] : setup.m_strHeader[i], view, page, count, time);
}
