#pragma once
// Windows-1251: the 8-bit text of every stored file. Characters the code page
// cannot hold are written as "?".

#include <QByteArray>
#include <QString>

namespace cp1251 {

QByteArray fromUnicode(const QString& text);
QString toUnicode(const char* data, qsizetype size);
inline QString toUnicode(const QByteArray& data) { return toUnicode(data.constData(), data.size()); }

// One character; '?' when it has no byte in the code page.
char fromUnicodeChar(char16_t ch);
char16_t toUnicodeChar(unsigned char byte);

} // namespace cp1251
