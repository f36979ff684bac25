/*
 * Wraps a container's master key under a password, encodes the sizes that locate the database and
 * journal, and encrypts single pages. Wrapping and unwrapping mirror each other: Argon2 turns
 * password and salt into a key that encrypts the master key, while a check value encrypted with
 * the page key tells whether the password was right. Sizes are stored as big-endian integers XORed
 * with masks from the master key, so they can be read only after unwrapping. PageCipher keeps its
 * OpenSSL contexts between pages and needs init before the first one.
 */
#include "securefs_format.h"

#include "core/utils/crypto/cityhash.h"
#include "core/utils/crypto/cleansed.h"
#include "core/utils/crypto/openssl_ptr.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <cstring>
#include <limits>
#include <memory>

namespace securefs {
namespace {

using zorbel::crypto::Cleansed;

// Appended to the check seed before hashing; fixed for every container ever written.
constexpr uint8_t kCheckLabel[8] = {'Z', 'B', 'L', 'C', 'H', 'E', 'C', 'K'};

constexpr int kSeedSize = 32;
constexpr int kTweakSize = 16;
constexpr int kCheckValueSize = 32;

// Offsets inside the key header.
constexpr int kSaltOffset = 1;
// The parts start at 1, 33, 65, 81 and 113, and the 80-byte wrapped key ends at 193. Salt, seed
// and tweak must stay adjacent, because wrapMasterKey fills all three with one random call.
constexpr int kSeedOffset = kSaltOffset + kSaltSize;
constexpr int kTweakOffset = kSeedOffset + kSeedSize;
constexpr int kCheckValueOffset = kTweakOffset + kTweakSize;
constexpr int kWrappedKeyOffset = kCheckValueOffset + kCheckValueSize;
static_assert(kWrappedKeyOffset + kMasterKeySize == kKeyHeaderSize, "key header layout");

// One-shot AES-256-XTS with padding off; the output must be exactly as long as the input.
int xtsCrypt(const uint8_t key[64], const uint8_t tweak[kTweakSize], const uint8_t *in, int length, uint8_t *out,
             bool encrypt)
{
    zorbel::ossl::CipherCtxPtr context(EVP_CIPHER_CTX_new());
    if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_256_xts(), nullptr, key, tweak, encrypt ? 1 : 0) != 1)
        return SQLITE_ERROR;
    // Both inputs used here, the 32-byte check value and the 80-byte master key, are whole 16-byte
    // blocks, so the output fits the header fields exactly.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    int produced = 0;
    int finished = 0;
    if (EVP_CipherUpdate(context.get(), out, &produced, in, length) != 1
        || EVP_CipherFinal_ex(context.get(), out + produced, &finished) != 1 || produced + finished != length)
        return SQLITE_ERROR;
    return SQLITE_OK;
}

// Hashes 40 bytes, the 32-byte seed followed by the 8-byte label. Wrapping and unwrapping must
// both use this function, since the password test compares their results.
int checkValue(const uint8_t seed[kSeedSize], uint8_t out[kCheckValueSize])
{
    uint8_t input[kSeedSize + sizeof kCheckLabel];
    std::memcpy(input, seed, kSeedSize);
    std::memcpy(input + kSeedSize, kCheckLabel, sizeof kCheckLabel);
    unsigned int length = 0;
    if (EVP_Digest(input, sizeof input, out, &length, EVP_sha256(), nullptr) != 1 || length != kCheckValueSize)
        return SQLITE_ERROR;
    return SQLITE_OK;
}

// Fills from the last byte backwards, taking the low eight bits each time: 0x0102 puts 2 in
// out[7], 1 in out[6] and 0 in the rest.
void putBigEndian64(uint64_t value, uint8_t out[8])
{
    for (int i = 7; i >= 0; --i) {
        out[i] = uint8_t(value);
        value >>= 8;
    }
}

uint64_t getBigEndian64(const uint8_t in[8])
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | in[i];
    return value;
}

} // namespace

MasterKey::~MasterKey()
{
    OPENSSL_cleanse(bytes, sizeof bytes);
}

// The length must fit in an int, the type RAND_bytes takes.
int cryptoRandom(uint8_t *bytes, size_t length)
{
    return RAND_bytes(bytes, int(length)) == 1 ? SQLITE_OK : SQLITE_IOERR;
}

int derivePasswordKey(const PasswordParameters &parameters, const uint8_t salt[kSaltSize],
                      uint8_t key[kPasswordKeySize])
{
    // A null password derives the same key as an empty one.
    const char *password = parameters.password ? parameters.password : "";
    // The memory cost m is in KiB, so the default of 4096 means 4 MiB. Bad parameters and a failed
    // allocation both end as SQLITE_ERROR, which keeps them apart from the SQLITE_CORRUPT of a
    // wrong password.
    const int result = argon2_hash(parameters.t, parameters.m, parameters.p, password, std::strlen(password), salt,
                                   kSaltSize, key, kPasswordKeySize, nullptr, 0, Argon2_i, ARGON2_VERSION_13);
    return result == ARGON2_OK ? SQLITE_OK : SQLITE_ERROR;
}

// The header is complete only when the result is SQLITE_OK; a failure on the way leaves it partly
// filled.
int wrapMasterKey(const PasswordParameters &parameters, const MasterKey &masterKey, uint8_t header[kKeyHeaderSize])
{
    header[0] = kFormatByte;
    // This has to come first: the derivation reads the salt, the check value reads the seed and
    // both encryptions read the tweak out of the header.
    int rc = cryptoRandom(header + kSaltOffset, kSaltSize + kSeedSize + kTweakSize);
    if (rc != SQLITE_OK)
        return rc;

    uint8_t passwordKey[kPasswordKeySize];
    Cleansed cleansePasswordKey(passwordKey, sizeof passwordKey);
    rc = derivePasswordKey(parameters, header + kSaltOffset, passwordKey);
    if (rc != SQLITE_OK)
        return rc;

    uint8_t check[kCheckValueSize];
    rc = checkValue(header + kSeedOffset, check);
    if (rc != SQLITE_OK)
        return rc;
    // The check value is encrypted with the page key, not the password key, so decrypting it
    // correctly later shows that the master key itself was recovered. The tweak serves both
    // encryptions, each under a different key.
    rc = xtsCrypt(masterKey.pageKey(), header + kTweakOffset, check, kCheckValueSize, header + kCheckValueOffset, true);
    if (rc != SQLITE_OK)
        return rc;
    return xtsCrypt(passwordKey, header + kTweakOffset, masterKey.bytes, kMasterKeySize, header + kWrappedKeyOffset,
                    true);
}

int unwrapMasterKey(const PasswordParameters &parameters, const uint8_t header[kKeyHeaderSize], MasterKey &masterKey)
{
    uint8_t passwordKey[kPasswordKeySize];
    Cleansed cleansePasswordKey(passwordKey, sizeof passwordKey);
    int rc = derivePasswordKey(parameters, header + kSaltOffset, passwordKey);
    if (rc != SQLITE_OK)
        return rc;

    // The key is unwrapped into a local copy, so the caller's masterKey changes only after the
    // check has passed. The copy is cleansed on every return.
    MasterKey candidate;
    rc = xtsCrypt(passwordKey, header + kTweakOffset, header + kWrappedKeyOffset, kMasterKeySize, candidate.bytes,
                  false);
    if (rc != SQLITE_OK)
        return rc;

    uint8_t decryptedCheck[kCheckValueSize];
    uint8_t expectedCheck[kCheckValueSize];
    rc = xtsCrypt(candidate.pageKey(), header + kTweakOffset, header + kCheckValueOffset, kCheckValueSize,
                  decryptedCheck, false);
    if (rc == SQLITE_ERROR) {
        // A wrong password yields a random candidate; XTS refuses one whose halves are equal.
        return SQLITE_CORRUPT;
    }
    rc = checkValue(header + kSeedOffset, expectedCheck);
    if (rc != SQLITE_OK)
        return rc;
    // Compares in constant time, so the duration does not tell how many leading bytes matched.
    if (CRYPTO_memcmp(decryptedCheck, expectedCheck, kCheckValueSize) != 0)
        return SQLITE_CORRUPT;
    masterKey = candidate;
    return SQLITE_OK;
}

// XOR with the same mask undoes itself, which is how decodeMasked gets the value back. Negative
// values pass through as two's complement: -8192 is masked as 0xFFFFFFFFFFFFE000.
void encodeMasked(int64_t value, const uint8_t mask[8], uint8_t out[8])
{
    putBigEndian64(uint64_t(value), out);
    for (int i = 0; i < 8; ++i)
        out[i] ^= mask[i];
}

int64_t decodeMasked(const uint8_t in[8], const uint8_t mask[8])
{
    uint8_t plain[8];
    for (int i = 0; i < 8; ++i)
        plain[i] = in[i] ^ mask[i];
    return int64_t(getBigEndian64(plain));
}

void encodeSizeBlock(const MasterKey &key, int64_t dbSize, int64_t fileSize, uint8_t out[kSizeBlockSize])
{
    encodeMasked(dbSize, key.sizeMask(), out);
    encodeMasked(fileSize - dbSize, key.sizeMask(), out + 8);
}

SizeBlock decodeSizeBlock(const MasterKey &key, const uint8_t in[kSizeBlockSize])
{
    SizeBlock block;
    block.dbSize = decodeMasked(in, key.sizeMask());
    // The second field holds the file size minus dbSize, so the sum restores the file size. The
    // builtin leaves a wrapped value on overflow, which the -1 replaces.
    if (__builtin_add_overflow(block.dbSize, decodeMasked(in + 8, key.sizeMask()), &block.recordedFileSize))
        block.recordedFileSize = -1;
    return block;
}

void encodeTrailer(const MasterKey &key, int64_t dbSize, int64_t journalSize, uint8_t out[kTrailerSize])
{
    // The sign of the second field tells the two forms apart: negative means a journal is
    // recorded. A dbSize of 0 has no negative, so an empty database is written in the form without
    // a journal.
    if (journalSize > 0 && dbSize > 0) {
        encodeMasked(journalSize, key.trailerMask(), out);
        encodeMasked(-dbSize, key.trailerMask(), out + 8);
    } else {
        encodeMasked(dbSize, key.sizeMask(), out);
        encodeMasked(dbSize, key.trailerMask(), out + 8);
    }
}

// With dbSize 8192 and journalSize 4096 the fields hold 4096 and -8192; the negative second field
// yields both sizes back. The trailer is then plausible in a file of at least 4096 + 8192 + 4096 +
// 16 = 16400 bytes. Look at plausible before using the sizes, which may be filled in even when it
// is false.
Trailer decodeTrailer(const MasterKey &key, const uint8_t in[kTrailerSize], int64_t fileSize)
{
    Trailer trailer;
    const int64_t second = decodeMasked(in + 8, key.trailerMask());
    // Its negation does not exist: no trailer of any file.
    if (second == std::numeric_limits<int64_t>::min())
        return trailer;
    if (second >= 0) {
        trailer.dbSize = second;
    } else {
        trailer.dbSize = -second;
        trailer.journalSize = decodeMasked(in, key.trailerMask());
        // encodeTrailer uses the negative form only with a journal above 0, so another value here
        // cannot come from it.
        if (trailer.journalSize <= 0)
            return trailer;
    }
    const bool wholePages = trailer.dbSize % kPageSize == 0 && trailer.journalSize % kPageSize == 0;
    // Each size is held against the file size before they are added, so huge decoded values are
    // rejected without entering the sum.
    const bool fits = trailer.dbSize <= fileSize && trailer.journalSize <= fileSize
        && kHeaderPageSize + trailer.dbSize + trailer.journalSize + kTrailerSize <= fileSize;
    trailer.plausible = wholePages && fits;
    return trailer;
}

void checksum(const uint8_t *data, size_t length, uint8_t out[kChecksumSize])
{
    const cityhash::Hash128 hash = cityhash::cityHash128(reinterpret_cast<const char *>(data), length);
    putBigEndian64(hash.low, out);
    putBigEndian64(hash.high, out + 8);
}

void pageTweak(uint64_t value, uint8_t tweak[16])
{
    uint8_t encoded[8];
    putBigEndian64(value, encoded);
    uint8_t digest[32];
    unsigned int length = 0;
    EVP_Digest(encoded, sizeof encoded, digest, &length, EVP_sha256(), nullptr);
    std::memcpy(tweak, digest, 16);
}

// The pointers start as null and the OpenSSL free functions accept null, so this also cleans up
// after an init that failed halfway or was not called.
PageCipher::~PageCipher()
{
    for (Direction *direction : {&encrypting_, &decrypting_}) {
        EVP_CIPHER_CTX_free(direction->context);
        OPENSSL_cleanse(direction->key, sizeof direction->key);
    }
    EVP_MD_CTX_free(digest_);
    EVP_MD_free(sha256_);
    EVP_CIPHER_free(xts_);
}

// Call it once per object: a second call would replace the pointers without freeing what they
// held.
int PageCipher::init()
{
    encrypting_.context = EVP_CIPHER_CTX_new();
    decrypting_.context = EVP_CIPHER_CTX_new();
    digest_ = EVP_MD_CTX_new();
    sha256_ = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    xts_ = EVP_CIPHER_fetch(nullptr, "AES-256-XTS", nullptr);
    return encrypting_.context && decrypting_.context && digest_ && sha256_ && xts_ ? SQLITE_OK : SQLITE_ERROR;
}

// Calls on one object must not overlap, since they share the digest context and the context of
// their direction.
int PageCipher::cryptPage(const MasterKey &key, uint64_t tweakValue, const uint8_t *in, uint8_t *out, bool encrypt)
{
    uint8_t encoded[8];
    putBigEndian64(tweakValue, encoded);
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_DigestInit_ex(digest_, sha256_, nullptr) != 1 || EVP_DigestUpdate(digest_, encoded, sizeof encoded) != 1
        || EVP_DigestFinal_ex(digest_, digest, &digestLength) != 1 || digestLength != 32)
        return SQLITE_ERROR;

    Direction &direction = encrypt ? encrypting_ : decrypting_;
    EVP_CIPHER_CTX *cipher = direction.context;
    if (!direction.keyed || std::memcmp(direction.key, key.pageKey(), kPageKeySize) != 0) {
        // Cleared until the new key is fully set, so a failure in between makes the next call set
        // the key again instead of relying on a half-prepared context.
        direction.keyed = false;
        // XTS takes a 16-byte tweak, so only the first half of the digest is used, the same bytes
        // pageTweak returns.
        if (EVP_CipherInit_ex(cipher, xts_, nullptr, key.pageKey(), digest, encrypt ? 1 : 0) != 1)
            return SQLITE_ERROR;
        EVP_CIPHER_CTX_set_padding(cipher, 0);
        std::memcpy(direction.key, key.pageKey(), kPageKeySize);
        direction.keyed = true;
    } else if (EVP_CipherInit_ex(cipher, nullptr, nullptr, nullptr, digest, -1) != 1) {
        return SQLITE_ERROR;
    }
    int produced = 0;
    int finished = 0;
    if (EVP_CipherUpdate(cipher, out, &produced, in, kPageSize) != 1
        || EVP_CipherFinal_ex(cipher, out + produced, &finished) != 1 || produced + finished != kPageSize)
        return SQLITE_ERROR;
    return SQLITE_OK;
}

} // namespace securefs
