/*
 * Turns a list of named montage texts into the bytes of one exchange file and back. Writing builds
 * everything with LF and widens the line ends as its last step; reading takes one line at a time
 * through TextLine, which undoes that, and switches between expecting a name and collecting text.
 */
#include "model/MontageExchange.h"

#include "platform/Cp1251.h"

namespace {

const QByteArray kHeader = QByteArrayLiteral("[[tarvik_montages]]\n");
const QByteArray kSeparator = QByteArrayLiteral("[[separator]]\n");

// One line as a reader in text mode sees it: up to and with its LF, whose
// CR LF becomes LF.
QByteArray TextLine(const QByteArray& bytes, qsizetype& pos)
{
    qsizetype end = bytes.indexOf('\n', pos);
    end = end < 0 ? bytes.size() : end + 1;
    QByteArray line = bytes.mid(pos, end - pos);
    pos = end;
    if (line.endsWith("\r\n"))
        line.remove(line.size() - 2, 1);
    return line;
}

} // namespace

QByteArray FormatMontageExchange(const std::vector<MontageExchangeItem>& items)
{
    // Each text must end in LF: without it the separator would join the text's last line, and
    // ParseMontageExchange would not find it.
    QByteArray text = kHeader;
    for (const MontageExchangeItem& item : items)
        text += cp1251::fromUnicode(item.name) + '\n' + cp1251::fromUnicode(item.text) + kSeparator;
    return text.replace("\n", "\r\n");
}

bool ParseMontageExchange(const QByteArray& bytes, std::vector<MontageExchangeItem>& items)
{
    items.clear();
    qsizetype pos = 0;
    if (TextLine(bytes, pos) != kHeader)
        return false;
    bool expectName = true;
    MontageExchangeItem item;
    QByteArray text;
    while (pos < bytes.size()) {
        QByteArray line = TextLine(bytes, pos);
        // Tested before the separator, so a montage whose name reads like the separator line still
        // gets its name.
        if (expectName) {
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            item.name = cp1251::toUnicode(line);
            expectName = false;
        } else if (line == kSeparator) {
            item.text = cp1251::toUnicode(text);
            items.push_back(item);
            text.clear();
            expectName = true;
        } else {
            text += line;
        }
    }
    return true;
}
