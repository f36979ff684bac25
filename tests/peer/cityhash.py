"""CityHash64 (CityHash 1.1) of a byte string, and the certificate-set hash built on it.

    cityhash64(data)      -> the 64-bit hash as an unsigned int
    certificates_hash(certificates)
                          -> the XOR of cityhash64 over the entries, each taken exactly as it
                             travels (PEM or DER bytes); 0 for an empty list, and an entry that
                             occurs twice cancels itself out

The service compares a requester's known-certificates hash with this value to tell whether the
requester already holds the current set.
"""

MASK = 0xFFFFFFFFFFFFFFFF
K0 = 0xC3A5C85C97CB3127
K1 = 0xB492B66FBE98F273
K2 = 0x9AE16A3B2F90404F
KMUL = 0x9DDFEA08EB382D69


def _fetch64(data, offset):
    return int.from_bytes(data[offset:offset + 8], "little")


def _fetch32(data, offset):
    return int.from_bytes(data[offset:offset + 4], "little")


def _rotate(value, shift):
    return value if shift == 0 else ((value >> shift) | (value << (64 - shift))) & MASK


def _shift_mix(value):
    return value ^ (value >> 47)


def _bswap64(value):
    return int.from_bytes(value.to_bytes(8, "little"), "big")


def _hash16(u, v, mul=KMUL):
    a = ((u ^ v) * mul) & MASK
    a ^= a >> 47
    b = ((v ^ a) * mul) & MASK
    b ^= b >> 47
    return (b * mul) & MASK


def _len0to16(data):
    length = len(data)
    if length >= 8:
        mul = (K2 + length * 2) & MASK
        a = (_fetch64(data, 0) + K2) & MASK
        b = _fetch64(data, length - 8)
        c = (_rotate(b, 37) * mul + a) & MASK
        d = ((_rotate(a, 25) + b) * mul) & MASK
        return _hash16(c, d, mul)
    if length >= 4:
        mul = (K2 + length * 2) & MASK
        a = _fetch32(data, 0)
        return _hash16((length + (a << 3)) & MASK, _fetch32(data, length - 4), mul)
    if length > 0:
        y = (data[0] + (data[length >> 1] << 8)) & 0xFFFFFFFF
        z = (length + (data[length - 1] << 2)) & 0xFFFFFFFF
        return (_shift_mix(((y * K2) ^ (z * K0)) & MASK) * K2) & MASK
    return K2


def _len17to32(data):
    length = len(data)
    mul = (K2 + length * 2) & MASK
    a = (_fetch64(data, 0) * K1) & MASK
    b = _fetch64(data, 8)
    c = (_fetch64(data, length - 8) * mul) & MASK
    d = (_fetch64(data, length - 16) * K2) & MASK
    return _hash16((_rotate((a + b) & MASK, 43) + _rotate(c, 30) + d) & MASK,
                   (a + _rotate((b + K2) & MASK, 18) + c) & MASK, mul)


def _len33to64(data):
    length = len(data)
    mul = (K2 + length * 2) & MASK
    a = (_fetch64(data, 0) * K2) & MASK
    b = _fetch64(data, 8)
    c = _fetch64(data, length - 24)
    d = _fetch64(data, length - 32)
    e = (_fetch64(data, 16) * K2) & MASK
    f = (_fetch64(data, 24) * 9) & MASK
    g = _fetch64(data, length - 8)
    h = (_fetch64(data, length - 16) * mul) & MASK
    u = (_rotate((a + g) & MASK, 43) + (_rotate(b, 30) + c) * 9) & MASK
    v = (((a + g) & MASK ^ d) + f + 1) & MASK
    w = (_bswap64(((u + v) * mul) & MASK) + h) & MASK
    x = (_rotate((e + f) & MASK, 42) + c) & MASK
    y = ((_bswap64(((v + w) * mul) & MASK) + g) * mul) & MASK
    z = (e + f + c) & MASK
    a = (_bswap64(((x + z) * mul + y) & MASK) + b) & MASK
    b = (_shift_mix(((z + a) * mul + d + h) & MASK) * mul) & MASK
    return (b + x) & MASK


def _weak32(data, offset, a, b):
    w, x = _fetch64(data, offset), _fetch64(data, offset + 8)
    y, z = _fetch64(data, offset + 16), _fetch64(data, offset + 24)
    a = (a + w) & MASK
    b = _rotate((b + a + z) & MASK, 21)
    c = a
    a = (a + x + y) & MASK
    b = (b + _rotate(a, 44)) & MASK
    return (a + z) & MASK, (b + c) & MASK


def cityhash64(data):
    data = bytes(data)
    length = len(data)
    if length <= 16:
        return _len0to16(data)
    if length <= 32:
        return _len17to32(data)
    if length <= 64:
        return _len33to64(data)
    x = _fetch64(data, length - 40)
    y = (_fetch64(data, length - 16) + _fetch64(data, length - 56)) & MASK
    z = _hash16((_fetch64(data, length - 48) + length) & MASK, _fetch64(data, length - 24))
    v = _weak32(data, length - 64, length, z)
    w = _weak32(data, length - 32, (y + K1) & MASK, x)
    x = (x * K1 + _fetch64(data, 0)) & MASK
    offset = 0
    remaining = (length - 1) & ~63
    while True:
        x = (_rotate((x + y + v[0] + _fetch64(data, offset + 8)) & MASK, 37) * K1) & MASK
        y = (_rotate((y + v[1] + _fetch64(data, offset + 48)) & MASK, 42) * K1) & MASK
        x ^= w[1]
        y = (y + v[0] + _fetch64(data, offset + 40)) & MASK
        z = (_rotate((z + w[0]) & MASK, 33) * K1) & MASK
        v = _weak32(data, offset, (v[1] * K1) & MASK, (x + w[0]) & MASK)
        w = _weak32(data, offset + 32, (z + w[1]) & MASK, (y + _fetch64(data, offset + 16)) & MASK)
        z, x = x, z
        offset += 64
        remaining -= 64
        if remaining == 0:
            break
    return _hash16((_hash16(v[0], w[0]) + _shift_mix(y) * K1 + z) & MASK, (_hash16(v[1], w[1]) + x) & MASK)


def certificates_hash(certificates):
    result = 0
    for certificate in certificates:
        result ^= cityhash64(certificate)
    return result
