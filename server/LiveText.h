#pragma once
// The texts the live-data servers send, built without the user's locale
// and fast enough for every sample of a full amplifier.

#include <QByteArray>

#include <cstdint>

namespace livetext {

/// Appends \a value as printf's "%.1f" would print it in the "C" locale.
void AppendFixed1(QByteArray& out, double value);
/// Appends \a value in decimal.
void AppendInt(QByteArray& out, std::int64_t value);

} // namespace livetext
