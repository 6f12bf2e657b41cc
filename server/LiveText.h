#pragma once
// The texts the live-data servers send, built without the user's locale
// and fast enough for every sample of a full amplifier.

#include <QByteArray>

#include <cstdint>

namespace livetext {

/// The most characters WriteFixed1 writes.
constexpr int kMaxFixed1 = 48;

/// Appends \a value as printf's "%.1f" would print it in the "C" locale.
void AppendFixed1(QByteArray& out, double value);
/// Writes a sample as printf's "%.1f" would print it, at \a out; returns
/// the end. A float times ten is exact in a double, so rounding that to an
/// integer gives printf's digits without printf.
char* WriteFixed1(char* out, float value);
/// Appends \a value in decimal.
void AppendInt(QByteArray& out, std::int64_t value);

} // namespace livetext
