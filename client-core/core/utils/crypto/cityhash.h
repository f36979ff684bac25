#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// CityHash 1.1 (32, 64 and 128 bit). The values must match other CityHash 1.1 implementations bit
// for bit because they end up in persisted data and in messages exchanged with other programs, so
// the algorithm must never be "improved" here. Input is read as little-endian words.
namespace cityhash {

struct Hash128
{
    uint64_t low;
    uint64_t high;
};

uint32_t cityHash32(const char *data, size_t length);
uint64_t cityHash64(const char *data, size_t length);
Hash128 cityHash128(const char *data, size_t length);

inline uint32_t cityHash32(const QByteArray &bytes)
{
    return cityHash32(bytes.constData(), size_t(bytes.size()));
}

inline uint64_t cityHash64(const QByteArray &bytes)
{
    return cityHash64(bytes.constData(), size_t(bytes.size()));
}

inline Hash128 cityHash128(const QByteArray &bytes)
{
    return cityHash128(bytes.constData(), size_t(bytes.size()));
}

} // namespace cityhash
