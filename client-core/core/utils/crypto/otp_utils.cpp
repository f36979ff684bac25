#include "core/utils/crypto/otp_utils.h"

#include <QDateTime>
#include <QtEndian>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Above this many bytes the character count would no longer fit in the int result.
constexpr int kMaxEncodeLength = 1 << 28;

constexpr int kNewKeyBytes = 16;
constexpr int kNewKeyCharacters = (kNewKeyBytes * 8 + 4) / 5;

// A key text of 160 characters decodes to at most 100 bytes; nothing longer is a key we issue
// or an authenticator application would show.
constexpr int kMaxKeyBytes = 100;

constexpr qint64 kStepSeconds = 30;
constexpr int kMaxDigits = 9;

bool isSkipped(uint8_t ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '-';
}

int base32Value(uint8_t ch)
{
    switch (ch) {
    case '0':
        return 'O' - 'A';
    case '1':
        return 'L' - 'A';
    case '8':
        return 'B' - 'A';
    default:
        break;
    }
    if (ch >= 'A' && ch <= 'Z')
        return ch - 'A';
    if (ch >= 'a' && ch <= 'z')
        return ch - 'a';
    if (ch >= '2' && ch <= '7')
        return ch - '2' + 26;
    return -1;
}

qint64 floorDiv(qint64 value, qint64 divisor)
{
    qint64 quotient = value / divisor;
    if (value % divisor < 0)
        --quotient;
    return quotient;
}

} // namespace

namespace otputils {

int base32_encode(const uint8_t *data, int length, uint8_t *result, int bufSize)
{
    if (length < 0 || length > kMaxEncodeLength)
        return -1;
    int count = 0;
    quint32 buffer = 0;
    int bits = 0;
    int next = 0;
    while (count < bufSize && (bits > 0 || next < length)) {
        if (bits < 5) {
            if (next < length) {
                buffer = (buffer << 8) | data[next++];
                bits += 8;
            } else {
                buffer <<= 5 - bits;
                bits = 5;
            }
        }
        result[count++] = uint8_t(kAlphabet[(buffer >> (bits - 5)) & 0x1F]);
        bits -= 5;
    }
    if (count < bufSize)
        result[count] = 0;
    return count;
}

int base32_decode(const uint8_t *encoded, uint8_t *result, int bufSize)
{
    quint32 buffer = 0;
    int bits = 0;
    int count = 0;
    for (const uint8_t *ptr = encoded; count < bufSize && *ptr; ++ptr) {
        if (isSkipped(*ptr))
            continue;
        const int value = base32Value(*ptr);
        if (value < 0)
            return -1;
        buffer = (buffer << 5) | quint32(value);
        bits += 5;
        if (bits >= 8) {
            result[count++] = uint8_t(buffer >> (bits - 8));
            bits -= 8;
        }
    }
    if (count < bufSize)
        result[count] = 0;
    return count;
}

QByteArray getNewBase32EncodedKey()
{
    uint8_t secret[kNewKeyBytes];
    if (RAND_bytes(secret, kNewKeyBytes) != 1)
        return {};
    uint8_t text[kNewKeyCharacters + 1];
    const int count = base32_encode(secret, kNewKeyBytes, text, sizeof text);
    OPENSSL_cleanse(secret, sizeof secret);
    QByteArray key(reinterpret_cast<const char *>(text), count);
    OPENSSL_cleanse(text, sizeof text);
    return key;
}

QByteArray generateUrlFromEncodedKeyUserAndHost(const QByteArray &encodedKey, const QByteArray &user,
                                                const QByteArray &issuer)
{
    QByteArray link
        = QByteArrayLiteral("otpauth://totp/") + user.toPercentEncoding() + QByteArrayLiteral("?secret=") + encodedKey;
    if (!issuer.isEmpty())
        link += QByteArrayLiteral("&issuer=") + issuer.toPercentEncoding();
    return link;
}

int getValidationCodeForKeyAndTimeslot(const QByteArray &encodedKey, int stepOffset, qint64 secsSinceEpoch, int digits)
{
    if (digits < 1 || digits > kMaxDigits)
        return -1;

    const qint64 textLength = qint64(qstrnlen(encodedKey.constData(), uint(encodedKey.size())));
    const qint64 keyBound = (textLength + 7) / 8 * 5;
    if (keyBound == 0 || keyBound > kMaxKeyBytes)
        return -1;
    uint8_t key[kMaxKeyBytes];
    const int keyLength = base32_decode(reinterpret_cast<const uint8_t *>(encodedKey.constData()), key, int(keyBound));
    if (keyLength < 1) {
        OPENSSL_cleanse(key, sizeof key);
        return -1;
    }

    const quint64 counter = quint64(floorDiv(secsSinceEpoch, kStepSeconds) + stepOffset);
    uchar message[sizeof counter];
    qToBigEndian(counter, message);

    uchar hash[EVP_MAX_MD_SIZE];
    unsigned int hashLength = 0;
    const bool hashed = HMAC(EVP_sha1(), key, keyLength, message, sizeof message, hash, &hashLength) != nullptr;
    OPENSSL_cleanse(key, sizeof key);
    if (!hashed || hashLength != 20)
        return -1;

    const int offset = hash[19] & 0x0F;
    const quint32 truncated = (quint32(hash[offset] & 0x7F) << 24) | (quint32(hash[offset + 1]) << 16)
        | (quint32(hash[offset + 2]) << 8) | quint32(hash[offset + 3]);
    quint32 modulus = 1;
    for (int i = 0; i < digits; ++i)
        modulus *= 10;
    return int(truncated % modulus);
}

int getValidationCodeForKeyAndTimeslot(const QByteArray &encodedKey, int stepOffset)
{
    return getValidationCodeForKeyAndTimeslot(encodedKey, stepOffset, QDateTime::currentSecsSinceEpoch());
}

} // namespace otputils
