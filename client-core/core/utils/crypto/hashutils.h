#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace hashutils {

// CityHash64 of the bytes with the top bit cleared, so that it fits in a signed 64-bit column or
// field without ever turning negative.
qint64 positiveCityHash(const QByteArray &bytes);

} // namespace hashutils
