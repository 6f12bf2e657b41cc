/*
 * Builds the filled text in a single left-to-right scan, so no insert is ever rescanned.
 */
#include "core/strings/ResFormat.h"

QString FormatInserts(const QString& pattern, std::initializer_list<QString> inserts)
{
    QString out;
    out.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'%' && i + 1 < pattern.size()) {
            const int n = pattern[i + 1].unicode() - u'0';
            // "%12" takes insert 1 and then a plain "2".
            if (n >= 1 && n <= int(inserts.size())) {
                out += *(inserts.begin() + (n - 1));
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}
