#pragma once

#include "core/types/account_results.h"
#include "core/types/account_types.h"
#include "core/types/chat_first_messages_info.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstddef>
#include <functional>

// The password-protected blob that carries a device's login key pairs and chat horizons to another
// device of the same account:
//
//   salt (16) | IV (16) | HMAC-SHA256 of the JSON text (32) | AES-256-CBC of the JSON text (16 n)
//
// Both keys come from Argon2i (version 0x13, 3 passes, 4096 KiB, one lane) of the password's UTF-8
// with the salt: the MAC key is bytes 0-31 of its 64, the encryption key bytes 32-63. The MAC
// covers the plaintext, so a wrong password shows as text that is not JSON before any MAC check.
// Any thread; the hooks are process-wide and meant to be set before anything runs.
namespace KeyExportBlob {

constexpr int kSaltSize = 16;
constexpr int kIvSize = 16;
constexpr int kMacSize = 32;
constexpr int kHeaderSize = kSaltSize + kIvSize + kMacSize;
// The header and one cipher block.
constexpr int kMinimumSize = kHeaderSize + 16;
constexpr int kFormatVersion = 1;

// The key pairs and horizons a blob carries, in the order it lists them. Each pair comes with the
// request id and state an imported pair is stored with.
struct Content
{
    QList<KeyPair> keyPairs;
    QList<ChatFirstMessagesInfo> horizons;
};

QJsonObject keyPairObject(const KeyPair &pair);
QJsonObject horizonObject(const ChatFirstMessagesInfo &horizon);
// Compact JSON: "version", "login", "key_pairs" and "horizons".
QByteArray plaintext(const QString &login, const QJsonArray &keyPairs, const QJsonArray &horizons);

// The blob of the plaintext under the password, with a fresh salt and IV; empty when the key
// derivation or the cipher failed.
QByteArray seal(const QByteArray &plaintext, const QString &password);

// Checks the blob in this order and answers the first failure: too short (no derivation runs),
// the derivation, JSON that does not parse, no "version", the MAC, a version above 1, a login
// other than `login`, no key pairs or no horizons, an entry that is not an object. Fills
// `content` only for Ok.
CoreApi::KeysImportResult open(const QByteArray &blob, const QString &password, const QString &login, Content &content);

// Tests pin the salt and IV, and the fuzzer skips the costly derivation, through these. An empty
// function restores the real one.
using RandomBytes = std::function<QByteArray(int size)>;
using KeyDerivation = std::function<bool(const QByteArray &password, const QByteArray &salt, unsigned char *output,
                                         std::size_t outputSize)>;
void setRandomBytesForTests(RandomBytes randomBytes);
void setKeyDerivationForTests(KeyDerivation derivation);

} // namespace KeyExportBlob
