#pragma once
// Per-process test isolation and small helpers shared by the suites.

#include <QByteArray>
#include <QString>

namespace vmtest {

// Points HOME, XDG_* and VELMORA_REGISTRY at a fresh folder of this process.
void IsolateEnvironment();
// Removes that folder.
void CleanUpEnvironment();
// The folder made by IsolateEnvironment.
QString TestRoot();
// A new empty folder below TestRoot().
QString MakeTempFolder(const QString& name = QStringLiteral("tmp"));

// Bytes written as hex text ("0b 00 01 6d"), blanks and line breaks ignored.
QByteArray FromHex(const char* text);
QString ToHex(const QByteArray& bytes);

} // namespace vmtest
