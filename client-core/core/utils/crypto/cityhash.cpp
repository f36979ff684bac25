/*
 * Computes 32-, 64- and 128-bit hashes of a byte range without allocating and without state kept
 * between calls. The public functions choose a routine by input length. Short inputs are read as
 * overlapping words from both ends instead of being padded, so a length test has to stay ahead of
 * the reads that depend on it. Long inputs go through a chunk loop, and bytes that don't fill a
 * chunk are covered by reads counted back from the end. Unsigned wrap-around is part of the
 * arithmetic, and changing a constant, an offset or the order of two steps changes the resulting
 * values.
 */
#include "core/utils/crypto/cityhash.h"

#include <QtEndian>

#include <QtGlobal>

#include <cstring>
#include <utility>

namespace cityhash {

namespace {

struct Pair64
{
    uint64_t first;
    uint64_t second;
};

// The three multipliers are odd, so multiplying by one modulo 2^64 is reversible and loses no
// bits. k2 is also the 64-bit hash of empty input.
constexpr uint64_t k0 = 0xc3a5c85c97cb3127ULL;
constexpr uint64_t k1 = 0xb492b66fbe98f273ULL;
constexpr uint64_t k2 = 0x9ae16a3b2f90404fULL;

// The 32-bit variant reuses the Murmur3 mixing constants.
constexpr uint32_t c1 = 0xcc9e2d51;
constexpr uint32_t c2 = 0x1b873593;

// Reverses the four bytes: 0x11223344 becomes 0x44332211.
inline uint32_t byteSwap32(uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0x0000ff00U) | ((value << 8) & 0x00ff0000U) | (value << 24);
}

// The low half is swapped and moved up while the high half is swapped and moved down, which
// together reverse all eight bytes.
inline uint64_t byteSwap64(uint64_t value)
{
    return (uint64_t(byteSwap32(uint32_t(value))) << 32) | byteSwap32(uint32_t(value >> 32));
}

// Words are read least significant byte first on every host, as other CityHash 1.1 programs do on
// the little-endian machines they run on; a big-endian host gets the same values.
inline uint32_t fetch32(const char *p)
{
    // Callers read at offsets such as s + len - 4, so the address may be unaligned;
    // qFromLittleEndian accepts that. The caller guarantees that four bytes are readable.
    return qFromLittleEndian<quint32>(p);
}

inline uint64_t fetch64(const char *p)
{
    return qFromLittleEndian<quint64>(p);
}

// Callers only pass non-zero constant shifts; shifting by the full width would be undefined.
inline uint32_t rotate32(uint32_t value, int shift)
{
    return (value >> shift) | (value << (32 - shift));
}

inline uint64_t rotate64(uint64_t value, int shift)
{
    return (value >> shift) | (value << (64 - shift));
}

// Final scrambling of a 32-bit hash. The shifts with xor and the odd multipliers are each
// reversible, so two different h values can't collapse into one here.
inline uint32_t fmix(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85ebca6b;
    h ^= h >> 13;
    h *= 0xc2b2ae35;
    h ^= h >> 16;
    return h;
}

// Folds one input word a into the running hash h. In the nested calls below the innermost word is
// mixed first, so the nesting order is part of the result.
inline uint32_t mur(uint32_t a, uint32_t h)
{
    a *= c1;
    a = rotate32(a, 17);
    a *= c2;
    h ^= a;
    h = rotate32(h, 19);
    return h * 5 + 0xe6546b64;
}

// With len 0 the loop is skipped and s isn't read; the result then comes from b = 0 and c = 9
// alone.
uint32_t hash32Len0to4(const char *s, size_t len)
{
    uint32_t b = 0;
    uint32_t c = 9;
    for (size_t i = 0; i < len; ++i) {
        // Bytes are taken as signed: values above 0x7f are sign-extended before mixing.
        const signed char v = static_cast<signed char>(s[i]);
        b = b * c1 + uint32_t(int32_t(v));
        c ^= b;
    }
    return fmix(mur(b, mur(uint32_t(len), c)));
}

// Three 4-byte reads cover the whole input, overlapping where it is short. The last offset is 0
// for lengths 5 to 7 and 4 for 8 to 12: length 5 reads at 0, 1 and 0, length 12 at 0, 8 and 4.
uint32_t hash32Len5to12(const char *s, size_t len)
{
    uint32_t a = uint32_t(len);
    uint32_t b = uint32_t(len) * 5;
    uint32_t c = 9;
    const uint32_t d = b;
    a += fetch32(s);
    b += fetch32(s + len - 4);
    c += fetch32(s + ((len >> 1) & 4));
    return fmix(mur(c, mur(b, mur(a, d))));
}

// Six reads cover the input. Length 24 reads at 8, 4, 16, 12, 0 and 20, so no byte is read twice;
// length 13 reads at 2, 4, 5, 6, 0 and 9 with overlaps. Below 13 bytes this routine isn't used.
uint32_t hash32Len13to24(const char *s, size_t len)
{
    const uint32_t a = fetch32(s - 4 + (len >> 1));
    const uint32_t b = fetch32(s + 4);
    const uint32_t c = fetch32(s + len - 8);
    const uint32_t d = fetch32(s + (len >> 1));
    const uint32_t e = fetch32(s);
    const uint32_t f = fetch32(s + len - 4);
    const uint32_t h = uint32_t(len);
    return fmix(mur(f, mur(e, mur(d, mur(c, mur(b, mur(a, h)))))));
}

// First half of mur, with murStep as the second: mur(a, h) equals murStep(h ^ scramble32(a), 19).
// The split lets cityHash32 add a word instead of xoring it, and rotate by 18.
inline uint32_t scramble32(uint32_t value)
{
    return rotate32(value * c1, 17) * c2;
}

inline uint32_t murStep(uint32_t h, int shift)
{
    return rotate32(h, shift) * 5 + 0xe6546b64;
}

// Folds the top 17 bits into the bottom 17, because a multiplication carries changes upwards and
// leaves the low bits poorly mixed.
inline uint64_t shiftMix(uint64_t value)
{
    return value ^ (value >> 47);
}

// Reduces two words to one. The callers' k2 + len * 2 is odd for every len, since k2 is odd, which
// keeps the multiplications reversible.
inline uint64_t hashLen16(uint64_t u, uint64_t v, uint64_t mul)
{
    uint64_t a = (u ^ v) * mul;
    a ^= a >> 47;
    uint64_t b = (v ^ a) * mul;
    b ^= b >> 47;
    b *= mul;
    return b;
}

// The 128-to-64 bit reduction is the same mix with a fixed multiplier.
inline uint64_t hashLen16(uint64_t u, uint64_t v)
{
    return hashLen16(u, v, 0x9ddfea08eb382d69ULL);
}

uint64_t hashLen0to16(const char *s, size_t len)
{
    // Two 8-byte reads, from the front and from the end: the same word twice at length 8,
    // adjoining words at length 16.
    if (len >= 8) {
        const uint64_t mul = k2 + len * 2;
        const uint64_t a = fetch64(s) + k2;
        const uint64_t b = fetch64(s + len - 8);
        const uint64_t c = rotate64(b, 37) * mul + a;
        const uint64_t d = (rotate64(a, 25) + b) * mul;
        return hashLen16(c, d, mul);
    }
    if (len >= 4) {
        const uint64_t mul = k2 + len * 2;
        const uint64_t a = fetch32(s);
        return hashLen16(len + (a << 3), fetch32(s + len - 4), mul);
    }
    // First, middle and last byte; for one byte the three coincide. For "abc" y is 0x6261 and z is
    // 3 + (0x63 << 2) = 0x18f. The length in z helps tell apart inputs that give the same three
    // bytes.
    if (len > 0) {
        const uint8_t a = uint8_t(s[0]);
        const uint8_t b = uint8_t(s[len >> 1]);
        const uint8_t c = uint8_t(s[len - 1]);
        const uint32_t y = uint32_t(a) + (uint32_t(b) << 8);
        const uint32_t z = uint32_t(len) + (uint32_t(c) << 2);
        return shiftMix(y * k2 ^ z * k0) * k2;
    }
    return k2;
}

// Reads two words from each end. At length 17 they start at 0, 8, 9 and 1; at length 32 they tile
// the input exactly.
uint64_t hashLen17to32(const char *s, size_t len)
{
    const uint64_t mul = k2 + len * 2;
    const uint64_t a = fetch64(s) * k1;
    const uint64_t b = fetch64(s + 8);
    const uint64_t c = fetch64(s + len - 8) * mul;
    const uint64_t d = fetch64(s + len - 16) * k2;
    return hashLen16(rotate64(a + b, 43) + rotate64(c, 30) + d, a + rotate64(b + k2, 18) + c, mul);
}

// Four words from the front and four from the end, which meet without overlap at length 64. a and
// b are reused for the final mix, so their old values must be consumed before the last
// assignments.
uint64_t hashLen33to64(const char *s, size_t len)
{
    const uint64_t mul = k2 + len * 2;
    uint64_t a = fetch64(s) * k2;
    uint64_t b = fetch64(s + 8);
    const uint64_t c = fetch64(s + len - 24);
    const uint64_t d = fetch64(s + len - 32);
    const uint64_t e = fetch64(s + 16) * k2;
    const uint64_t f = fetch64(s + 24) * 9;
    const uint64_t g = fetch64(s + len - 8);
    const uint64_t h = fetch64(s + len - 16) * mul;
    const uint64_t u = rotate64(a + g, 43) + (rotate64(b, 30) + c) * 9;
    const uint64_t v = ((a + g) ^ d) + f + 1;
    const uint64_t w = byteSwap64((u + v) * mul) + h;
    const uint64_t x = rotate64(e + f, 42) + c;
    const uint64_t y = (byteSwap64((v + w) * mul) + g) * mul;
    const uint64_t z = e + f + c;
    a = byteSwap64((x + z) * mul + y) + b;
    b = shiftMix((z + a) * mul + d + h) * mul;
    return b + x;
}

inline Pair64 weakHashLen32WithSeeds(uint64_t w, uint64_t x, uint64_t y, uint64_t z, uint64_t a, uint64_t b)
{
    a += w;
    b = rotate64(b + a + z, 21);
    // c keeps a as it stands after w, before x and y go in; it is added to b at the end.
    const uint64_t c = a;
    a += x;
    a += y;
    b += rotate64(a, 44);
    return {a + z, b + c};
}

inline Pair64 weakHashLen32WithSeeds(const char *s, uint64_t a, uint64_t b)
{
    return weakHashLen32WithSeeds(fetch64(s), fetch64(s + 8), fetch64(s + 16), fetch64(s + 24), a, b);
}

// One 64-byte round of the long-input loop, shared by the 64- and 128-bit hashes.
inline void mix64ByteChunk(const char *s, uint64_t &x, uint64_t &y, uint64_t &z, Pair64 &v, Pair64 &w)
{
    x = rotate64(x + y + v.first + fetch64(s + 8), 37) * k1;
    y = rotate64(y + v.second + fetch64(s + 48), 42) * k1;
    x ^= w.second;
    y += v.first + fetch64(s + 40);
    z = rotate64(z + w.first, 33) * k1;
    // v has to be replaced before w, as it needs the old w.first. The swap at the end makes x and
    // z change roles between chunks, so the values callers read after the loop depend on how many
    // chunks ran.
    v = weakHashLen32WithSeeds(s, v.second * k1, x + w.first);
    w = weakHashLen32WithSeeds(s + 32, z + w.second, y + fetch64(s + 16));
    std::swap(z, x);
}

// Used for inputs shorter than 128 bytes, where the long-input loop would not pay off.
Hash128 cityMurmur(const char *s, size_t len, Hash128 seed)
{
    uint64_t a = seed.low;
    uint64_t b = seed.high;
    uint64_t c = 0;
    uint64_t d = 0;
    if (len <= 16) {
        a = shiftMix(a * k1) * k1;
        c = b * k1 + hashLen0to16(s, len);
        // fetch64 needs eight bytes, so a shorter input, including an empty one, uses c in its
        // place.
        d = shiftMix(a + (len >= 8 ? fetch64(s) : c));
    } else {
        c = hashLen16(fetch64(s + len - 8) + k1, a);
        d = hashLen16(b + len, c + fetch64(s + len - 16));
        a += d;
        // Consumes whole 16-byte blocks from the front until at most 16 bytes remain; the tail
        // was already folded in through c and d above.
        ptrdiff_t remaining = ptrdiff_t(len) - 16;
        // Length 40 starts with 24 remaining and takes two blocks, bytes 0 to 31, while c and d
        // hold bytes 24 to 39. Length 32 takes one block, so the tail isn't read a second time.
        do {
            a ^= shiftMix(fetch64(s) * k1) * k1;
            a *= k1;
            b ^= a;
            c ^= shiftMix(fetch64(s + 8) * k1) * k1;
            c *= k1;
            d ^= c;
            s += 16;
            remaining -= 16;
        } while (remaining > 0);
    }
    a = hashLen16(a, c);
    b = hashLen16(d, b);
    return {a ^ b, hashLen16(b, a)};
}

Hash128 cityHash128WithSeed(const char *s, size_t len, Hash128 seed)
{
    if (len < 128)
        return cityMurmur(s, len, seed);

    uint64_t x = seed.low;
    uint64_t y = seed.high;
    // Takes in the full length, so this must come before the loop below counts len down.
    uint64_t z = len * k1;
    Pair64 v;
    Pair64 w;
    v.first = rotate64(y ^ k1, 49) * k1 + fetch64(s);
    v.second = rotate64(v.first, 42) * k1 + fetch64(s + 8);
    w.first = rotate64(y + z, 35) * k1 + x;
    w.second = rotate64(x + fetch64(s + 88), 53) * k1;

    // Two chunks a pass, so x and z are back in their own roles when the loop ends. Up to 127
    // bytes are left for the tail.
    do {
        mix64ByteChunk(s, x, y, z, v, w);
        s += 64;
        mix64ByteChunk(s, x, y, z, v, w);
        s += 64;
        len -= 128;
    } while (len >= 128);

    x += rotate64(v.first + z, 49) * k0;
    y = y * k0 + rotate64(w.second, 37);
    z = z * k0 + rotate64(w.first, 27);
    w.first *= 9;
    v.first *= k0;

    // Up to four 32-byte blocks taken backwards from the end; they may overlap bytes the loop
    // above already consumed.
    for (size_t tailDone = 0; tailDone < len;) {
        // With 28 bytes left, one block is read from s - 4. Reaching back before s stays inside
        // the input because at least 128 bytes were consumed first. With nothing left the loop
        // doesn't run.
        tailDone += 32;
        y = rotate64(x + y, 42) * k0 + v.second;
        w.first += fetch64(s + len - tailDone + 16);
        x = x * k0 + w.first;
        z += w.second + fetch64(s + len - tailDone);
        w.second += v.first;
        v = weakHashLen32WithSeeds(s + len - tailDone, v.first + z, v.second);
        v.first *= k0;
    }

    x = hashLen16(x, v.first);
    y = hashLen16(y + z, w.first);
    return {hashLen16(x + v.second, w.second) + y, hashLen16(x + w.second, y + v.second)};
}

} // namespace

uint32_t cityHash32(const char *data, size_t length)
{
    const char *s = data;
    const size_t len = length;
    if (len <= 4)
        return hash32Len0to4(s, len);
    if (len <= 12)
        return hash32Len5to12(s, len);
    if (len <= 24)
        return hash32Len13to24(s, len);

    // Three lanes start from the length and take in the last 20 bytes before the loop, which
    // therefore needs no partial block.
    uint32_t h = uint32_t(len);
    uint32_t g = c1 * uint32_t(len);
    uint32_t f = g;
    {
        const uint32_t a0 = scramble32(fetch32(s + len - 4));
        const uint32_t a1 = scramble32(fetch32(s + len - 8));
        const uint32_t a2 = scramble32(fetch32(s + len - 16));
        const uint32_t a3 = scramble32(fetch32(s + len - 12));
        const uint32_t a4 = scramble32(fetch32(s + len - 20));
        h = murStep(h ^ a0, 19);
        h = murStep(h ^ a2, 19);
        g = murStep(g ^ a1, 19);
        g = murStep(g ^ a3, 19);
        f = murStep(f + a4, 19);
    }

    // Length 25 gives one pass over bytes 0 to 19, and the end words above hold bytes 5 to 24.
    // Length 40 also gives one pass, length 41 two. At least 25 bytes arrive here, so the count
    // never starts at zero.
    size_t iterations = (len - 1) / 20;
    do {
        const uint32_t a0 = scramble32(fetch32(s));
        const uint32_t a1 = fetch32(s + 4);
        const uint32_t a2 = scramble32(fetch32(s + 8));
        const uint32_t a3 = scramble32(fetch32(s + 12));
        const uint32_t a4 = fetch32(s + 16);
        h = murStep(h ^ a0, 18);
        f = rotate32(f + a1, 19) * c1;
        g = murStep(g + a2, 18);
        h = murStep(h ^ (a3 + a1), 19);
        g = byteSwap32(g ^ a4) * 5;
        h = byteSwap32(h + a4 * 5);
        f += a0;
        // Rotate the roles of the three lanes: (f, h, g) <- (g, f, h).
        const uint32_t oldF = f;
        f = g;
        g = h;
        h = oldF;
        s += 20;
    } while (--iterations != 0);

    g = rotate32(g, 11) * c1;
    g = rotate32(g, 17) * c1;
    f = rotate32(f, 11) * c1;
    f = rotate32(f, 17) * c1;
    h = murStep(h + g, 19);
    h = rotate32(h, 17) * c1;
    h = murStep(h + f, 19);
    h = rotate32(h, 17) * c1;
    return h;
}

uint64_t cityHash64(const char *data, size_t length)
{
    const char *s = data;
    size_t len = length;
    if (len <= 16)
        return hashLen0to16(s, len);
    if (len <= 32)
        return hashLen17to32(s, len);
    if (len <= 64)
        return hashLen33to64(s, len);

    // Longer inputs hash the last 64 bytes first, then walk the input in 64-byte chunks with
    // 56 bytes of state (v, w, x, y, z).
    uint64_t x = fetch64(s + len - 40);
    uint64_t y = fetch64(s + len - 16) + fetch64(s + len - 56);
    uint64_t z = hashLen16(fetch64(s + len - 48) + len, fetch64(s + len - 24));
    // z seeds v, and w takes x as loaded above, so both lines must precede the update of x.
    Pair64 v = weakHashLen32WithSeeds(s + len - 64, len, z);
    Pair64 w = weakHashLen32WithSeeds(s + len - 32, y + k1, x);
    x = x * k1 + fetch64(s);

    // Only whole chunks are walked; the partial tail was already covered by the last 64 bytes.
    len = (len - 1) & ~size_t(63);
    // Lengths 65 to 128 give one chunk and 129 gives two, so len is a non-zero multiple of 64 here
    // and reaches zero exactly.
    do {
        mix64ByteChunk(s, x, y, z, v, w);
        s += 64;
        len -= 64;
    } while (len != 0);

    return hashLen16(hashLen16(v.first, w.first) + shiftMix(y) * k1 + z, hashLen16(v.second, w.second) + x);
}

Hash128 cityHash128(const char *data, size_t length)
{
    // The first 16 bytes become the seed and only the rest is hashed as data. A 16-byte input thus
    // hashes an empty remainder, while shorter input goes whole with a fixed seed.
    if (length >= 16)
        return cityHash128WithSeed(data + 16, length - 16, {fetch64(data), fetch64(data + 8) + k0});
    return cityHash128WithSeed(data, length, {k0, k1});
}

} // namespace cityhash
