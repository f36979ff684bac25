#include "core/utils/crypto/hashutils.h"

#include "core/utils/crypto/cityhash.h"

namespace hashutils {

qint64 positiveCityHash(const QByteArray &bytes)
{
    return qint64(cityhash::cityHash64(bytes) & 0x7FFFFFFFFFFFFFFFULL);
}

} // namespace hashutils
