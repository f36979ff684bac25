#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>

// Time-based one-time codes for two-factor sign-in: base32 secrets, the codes an authenticator
// application shows (TOTP with HMAC-SHA-1), and the otpauth link that sets such an application up.
// The integer results are -1 on failure, as elsewhere in the crypto helpers.
namespace otputils {

// Writes the base32 text of `length` bytes, without "=" padding, stopping when `bufSize`
// characters are written; a NUL follows when there is room. Returns the number of characters,
// or -1 when `length` is negative or above 2^28.
int base32_encode(const uint8_t *data, int length, uint8_t *result, int bufSize);

// Reads the NUL-terminated base32 `encoded` until `bufSize` bytes are written. Case is ignored,
// blanks, tabs, line breaks and '-' are skipped, and the look-alikes '0', '1' and '8' count as
// 'O', 'L' and 'B', since people type keys off a screen. Trailing bits that make no whole byte
// are dropped; a NUL follows the bytes when there is room. Returns the number of bytes, or -1 on
// any other character (including '=').
int base32_decode(const uint8_t *encoded, uint8_t *result, int bufSize);

// A new secret of 16 random bytes as 26 base32 characters; empty when the random generator fails.
QByteArray getNewBase32EncodedKey();

// The otpauth://totp/ link for an authenticator application. The user and the issuer (UTF-8)
// are percent-encoded so that ':', '&', '?', '#' or blanks in them cannot break the link apart.
// An empty issuer leaves the issuer parameter out.
QByteArray generateUrlFromEncodedKeyUserAndHost(const QByteArray &encodedKey, const QByteArray &user,
                                                const QByteArray &issuer);

// The code of the 30-second step `stepOffset` steps away from the one holding `secsSinceEpoch`,
// with `digits` decimal digits (1 to 9). Returns -1 for a key text that is empty, longer than 160
// characters, holds a character base32_decode refuses or decodes to no byte, or for bad `digits`.
int getValidationCodeForKeyAndTimeslot(const QByteArray &encodedKey, int stepOffset, qint64 secsSinceEpoch,
                                       int digits = 6);

// As above, for the current time.
int getValidationCodeForKeyAndTimeslot(const QByteArray &encodedKey, int stepOffset);

} // namespace otputils
