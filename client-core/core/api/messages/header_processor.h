#pragma once

#include "message_decryptor.h"
#include "message_encryptor.h"
#include "messagesendreceiverstructsV2.h"
#include "parse_result.h"

#include "core/types/cached_certificates_types.h"

#include <QByteArray>
#include <QDataStream>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcMessageHeaderProcessor)

namespace CoreApi {

class LocalCachedCertificatesStorageInterface;

namespace ApiV2 {

// The device's own EC private keys (PEM) by the 20-byte subject key id of their certificates.
using OwnEcKeys = QHash<QByteArray, QByteArray>;

// Block "0" (the public header: the message key and AAD wrapped for every device) and block "1"
// (the encrypted header: the message's attributes under that key) of an encrypted message.
//
// Public header, big-endian: a 16-bit count word (0x8000 | n), n subject key ids of 20 bytes, a
// length byte L and the L-byte compressed point of an ephemeral EC key made for this header, a
// byte W, then n DER entries of W bytes each, in the order of the ids. Its SHA-256 names it.
// Block "1": the public header hash (32), the IV (16), the header ciphertext, the tag (16).
//
// No state: every operation is static and runs on the caller's thread (the crypto thread, or the
// send and receive service's thread for push copies). The cache look-up and store run on the
// certificates storage's thread, and the caller waits for them.
class HeaderProcessor : public QObject
{
    Q_OBJECT
public:
    static constexpr int kKeyIdSize = 20;
    static constexpr int kHashSize = 32;
    // The most entries a reader accepts.
    static constexpr int kMaxEntries = 2999;
    // The count word keeps bit 15 for its flag.
    static constexpr int kMaxWritableEntries = 0x7fff;

    explicit HeaderProcessor(QObject *parent = nullptr);

    // Wraps the encryptor's key and AAD for the sender's own devices, then for the receiving
    // certificates, and leaves the header and the devices that got an entry in the upload's
    // certificate set. False, storing nothing, when no entry could be made or a wrap fails.
    static bool createPublicHeader(MessageEncryptor &encryptor, const std::shared_ptr<PendingUpload> &upload);
    // The header's bytes. Empty when they cannot be laid out: no entry, more entries than the
    // count word holds, an id other than 20 bytes, entries of unequal length or over 255 bytes,
    // an ephemeral key over 255 bytes.
    static QByteArray encodePublicHeader(const QList<QByteArray> &keyIds, const QByteArray &ephemeralPoint,
                                         const QList<QByteArray> &entries);
    // Finds this device's entry in block "0" and leaves it, its private key and the ephemeral key
    // in the decryptor. A file that does not match the hash, or is malformed, is deleted; one
    // that cannot be opened is kept.
    static ParseResult parsePublicHeader(const QString &fileName, const QByteArray &expectedHash,
                                         MessageDecryptor &decryptor, const OwnEcKeys &ownKeys);
    // Key and AAD from the cached record, then a piece begun under the IV.
    static bool initMessageDecryptor(MessageDecryptor &decryptor, const CachedPublicHeaderInfo &info,
                                     const QByteArray &iv);

    // The header plaintext of the upload, padded to whole blocks and encrypted as one piece; the
    // caller stores the encryptor's IV before it and its tag after it. Empty on failure.
    static QByteArray createEncryptedHeader(MessageEncryptor &encryptor, const std::shared_ptr<PendingUpload> &upload);
    // Reads block "1" of a download, with the key from the cache or unwrapped from block "0".
    // Changes the item only to ask for a block again (its state 0, or the hash to fetch).
    static ParseResult parseEncryptedHeader(const std::shared_ptr<FileForDeviceExInternal2> &item,
                                            MessageDownloadAttributes &attributes, MessageDecryptor &decryptor,
                                            const OwnEcKeys &ownKeys, const QString &downloadsPath,
                                            const std::shared_ptr<LocalCachedCertificatesStorageInterface> &storage);
    // Decrypts a push notification's copy of block "1" with the cached key of its public header.
    // A truncated copy has lost its tag and is not authenticated: what it yields is for display
    // only until the message itself is fetched, and it is never cached.
    static bool decryptPushMessage(const QByteArray &copy, bool truncated, const CachedPublicHeaderInfo &info,
                                   MessageDownloadAttributes &attributes, bool *broken);

    // Reads the header plaintext after its length field. With a broken flag, a thumbnail or text
    // cut short ends the read (the flag set); without one, whatever bytes are there are kept.
    static void fillAttributes(const QByteArray &data, MessageDownloadAttributes &attributes, bool *broken);
    // A byte string that may be cut short, grown only as its bytes arrive. True when it ended
    // before its stated length; a null one (length 0xFFFFFFFF) is not cut short.
    static bool readBrokenQByteArray(QDataStream &stream, QByteArray &out);
};

} // namespace ApiV2
} // namespace CoreApi
