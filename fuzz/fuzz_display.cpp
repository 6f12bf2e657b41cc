// Page-header texts with their macros, over patient data that may itself
// hold macros: any text gives a result, never a crash or a read past the
// text, a text without "&" comes back as it is, what a macro puts in is
// never expanded again, and macros insert a bounded amount of text.

#include "display/CEegDisplay.h"
#include "storage/CVmDoc.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first line is the patient's family name, the rest the text.
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype cut = input.indexOf(u'\n');
    const QString text = cut < 0 ? input : input.mid(cut + 1);

    static CVmDoc doc;
    static CEegDisplay display;
    display.SetDocument(&doc);
    doc.m_FileSummary.m_strFamily = cut < 0 ? QString() : input.left(cut);
    doc.m_FileSummary.m_nYear = short(size % 3 ? 1970 + size % 50 : -1);
    doc.m_FileSummary.m_nMonth = short(size % 13);
    doc.m_FileSummary.m_nDay = short(size % 32);

    const QString out = display.ExpandHeaderText(text);
    if (!text.contains(u'&') && out != text)
        std::abort();
    if (out.size() > text.size() + CEegDisplay::kMaxHeaderInsert)
        std::abort();
    // Only the family name and the names' blank from "&N".
    if (text == QStringLiteral("&N") && !doc.m_FileSummary.m_strFamily.isEmpty()
        && out != (doc.m_FileSummary.m_strFamily + u' ').left(CEegDisplay::kMaxHeaderInsert))
        std::abort();
    return 0;
}
