#pragma once

// The bytes of a container file and their cryptography. All integers in the file are big-endian.
//
//   0      16      filler
//   16     193     key header: format byte, Argon2 salt, check seed, wrapping tweak, check value,
//                  wrapped master key
//   209    16      size block: dbSize and fileSize - dbSize, masked with the size mask
//   225 .. 4096    filler (a password change keeps a backup of the old key header here while the new
//                  one is written)
//   4096           database pages, database offset d at file offset d + 4096
//   ...            free space (random filler)
//   end - 16 - J   journal pages, stored backwards: journal page 0 just before the trailer
//   end - 16       trailer

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>

namespace securefs {

constexpr int kPageSize = 4096;
constexpr int64_t kHeaderPageSize = 4096;
constexpr int64_t kKeyHeaderOffset = 16;
constexpr int kKeyHeaderSize = 193;
constexpr int64_t kSizeBlockOffset = 209;
constexpr int kSizeBlockSize = 16;
constexpr int kTrailerSize = 16;
constexpr int kMasterKeySize = 80;
constexpr int kPageKeySize = 64;
constexpr int kPasswordKeySize = 64;
constexpr int kSaltSize = 32;
constexpr int kChecksumSize = 16;
constexpr uint8_t kFormatByte = 4;
constexpr int64_t kMinimumContainerSize = 8208;
constexpr int64_t kDefaultContainerSize = 10485760;
constexpr int kFillChunkSize = 8192;
// The database engine's lock bytes: never written by growth.
constexpr int64_t kLockByteRangeStart = 0x40000000;
constexpr int64_t kLockByteRangeEnd = 0x40000200;

// Where a password change parks the old key header and a fingerprint of the new one, inside the
// header page's filler, until the new key header is on disk.
constexpr int64_t kKeyHeaderBackupOffset = 3584;
constexpr int kKeyHeaderFingerprintSize = 16;
constexpr int kKeyHeaderBackupSize = kKeyHeaderSize + kKeyHeaderFingerprintSize;

struct PasswordParameters
{
    const char *password = nullptr;
    uint32_t t = 3;
    uint32_t m = 4096;
    uint32_t p = 1;
};

// The 80-byte master key: page key, size mask, trailer mask. Cleansed when destroyed.
struct MasterKey
{
    uint8_t bytes[kMasterKeySize] = {};

    MasterKey() = default;
    MasterKey(const MasterKey &) = default;
    MasterKey &operator=(const MasterKey &) = default;
    ~MasterKey();

    const uint8_t *pageKey() const { return bytes; }
    const uint8_t *sizeMask() const { return bytes + 64; }
    const uint8_t *trailerMask() const { return bytes + 72; }
};

// Argon2i, version 0x13, raw 64-byte hash of the password over the salt. SQLite result code.
int derivePasswordKey(const PasswordParameters &parameters, const uint8_t salt[kSaltSize],
                      uint8_t key[kPasswordKeySize]);

// A fresh key header for the master key under the password: new salt, seed and tweak.
int wrapMasterKey(const PasswordParameters &parameters, const MasterKey &masterKey, uint8_t header[kKeyHeaderSize]);

// The master key when the password opens the header; SQLITE_CORRUPT when it does not.
int unwrapMasterKey(const PasswordParameters &parameters, const uint8_t header[kKeyHeaderSize], MasterKey &masterKey);

// Random bytes from the cryptographic source. SQLITE_IOERR when it fails.
int cryptoRandom(uint8_t *bytes, size_t length);

void encodeMasked(int64_t value, const uint8_t mask[8], uint8_t out[8]);
int64_t decodeMasked(const uint8_t in[8], const uint8_t mask[8]);

void encodeSizeBlock(const MasterKey &key, int64_t dbSize, int64_t fileSize, uint8_t out[kSizeBlockSize]);
void encodeTrailer(const MasterKey &key, int64_t dbSize, int64_t journalSize, uint8_t out[kTrailerSize]);

struct SizeBlock
{
    int64_t dbSize = 0;
    // -1 when the two fields add up to no 64-bit size, as in a damaged block.
    int64_t recordedFileSize = 0;
};
SizeBlock decodeSizeBlock(const MasterKey &key, const uint8_t in[kSizeBlockSize]);

// What a trailer says, and whether it can be the trailer of a file of that size: a database and a
// journal of whole pages that fit in the file.
struct Trailer
{
    bool plausible = false;
    int64_t dbSize = 0;
    int64_t journalSize = 0;
};
Trailer decodeTrailer(const MasterKey &key, const uint8_t in[kTrailerSize], int64_t fileSize);

// CityHash128 of the bytes: the low half big-endian, then the high half big-endian.
void checksum(const uint8_t *data, size_t length, uint8_t out[kChecksumSize]);

// The first 16 bytes of SHA-256 over the big-endian 64-bit value.
void pageTweak(uint64_t value, uint8_t tweak[16]);

// The per-container AES-256-XTS and SHA-256 contexts, made once and used for every page.
class PageCipher
{
public:
    PageCipher() = default;
    ~PageCipher();
    PageCipher(const PageCipher &) = delete;
    PageCipher &operator=(const PageCipher &) = delete;

    // SQLITE_ERROR when the cipher or digest cannot be set up.
    int init();
    // One AES-256-XTS call over one page, tweaked by the value. SQLite result code.
    int cryptPage(const MasterKey &key, uint64_t tweakValue, const uint8_t *in, uint8_t *out, bool encrypt);

private:
    // One context a direction, keyed once: setting the key expands both AES keys, which cost as
    // much as the page itself; a page then only sets its tweak. The key each was given, to key it
    // again should another come.
    struct Direction
    {
        EVP_CIPHER_CTX *context = nullptr;
        bool keyed = false;
        uint8_t key[kPageKeySize] = {};
    };
    Direction encrypting_;
    Direction decrypting_;
    EVP_MD_CTX *digest_ = nullptr;
    EVP_MD *sha256_ = nullptr;
    EVP_CIPHER *xts_ = nullptr;
};

} // namespace securefs
