/*
 * Builds and reads the public header, which carries one message's key and AAD wrapped separately
 * for each device certificate. When sending, createPublicHeader runs the own and receiving
 * certificates through one EntryWriter and stores the encoded bytes and device ids in the upload
 * only after everything has succeeded. When receiving, parsePublicHeader checks the file's hash,
 * finds this device's entry by its key id and hands the pieces to the decryptor, which unwraps
 * them later. The layout is a 16-bit count word, the key ids, a length byte and the ephemeral
 * point, one entry size byte, then equally long entries in key id order.
 */
#include "header_processor.h"

#include "core/utils/crypto/ecdh_encrypt.h"
#include "core/utils/crypto/x509_utils.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMap>

#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

Q_LOGGING_CATEGORY(lcMessageHeaderProcessor, "c.mesgs.ap")

namespace CoreApi {
namespace ApiV2 {

namespace {

// The top bit of the count word; the lower 15 bits hold the number of entries, so a header with
// three entries starts with 0x8003.
constexpr quint16 kEphemeralKeyFlag = 0x8000;

bool isRsa(X509 *certificate)
{
    return EVP_PKEY_get_base_id(X509_get0_pubkey(certificate)) == EVP_PKEY_RSA;
}

// The entries of one header, all wrapped with one ephemeral key on the first certificate's curve.
class EntryWriter
{
public:
    // The secret is the key followed by the AAD, 32 + 16 = 48 bytes.
    // MessageDecryptor::takeUnwrapped splits it in that order.
    explicit EntryWriter(const QByteArray &secret) : secret_(secret) { }

    // Skipped leaves out one certificate and the header goes on without it; Failed makes
    // createPublicHeader give up the whole header.
    enum Outcome { Added, Skipped, Failed };

    // Appends to keyIds_ and entries_ only after the wrap has succeeded, so index i means the same
    // certificate in both lists. The reader depends on this when it turns a key id's position into
    // an entry's position.
    Outcome add(X509 *certificate)
    {
        if (isRsa(certificate)) {
            qCDebug(lcMessageHeaderProcessor) << "createPublicHeader"
                                              << "RSA Certificate bypassed";
            return Skipped;
        }
        const QByteArray keyId = getX509SubjectKeyId(certificate);
        // Readers find their entry by index at fixed 20-byte strides: any other length would
        // shift every entry after it.
        if (keyId.size() != HeaderProcessor::kKeyIdSize) {
            qCWarning(lcMessageHeaderProcessor) << "createPublicHeader"
                                                << "subjectKeyId of unexpected size bypassed:" << keyId.size();
            return Skipped;
        }
        // Made at the first certificate that passes the checks above, because the curve is taken
        // from it. Later certificates reuse the key: the header has room for a single ephemeral
        // point.
        if (!ephemeral_) {
            unsigned char *point = nullptr;
            int pointLength = 0;
            if (ZBL_ECDH_make_ephimeral_key(certificate, ephemeral_, &point, &pointLength) != ZBL_ECDH_OK) {
                qCWarning(lcMessageHeaderProcessor) << "ZBL_ECDH_make_ephimeral_key failed";
                // Keeps the rule that a set ephemeral_ implies a filled ephemeralPoint_.
                ephemeral_.reset();
                return Failed;
            }
            // QByteArray copies the bytes here, so the OpenSSL buffer can be freed right after.
            ephemeralPoint_ = QByteArray(reinterpret_cast<const char *>(point), pointLength);
            OPENSSL_free(point);
        }
        unsigned char *der = nullptr;
        int derLength = 0;
        // The digest has to match the one in MessageDecryptor::decodeKeyAndAadFromZBL, or the
        // receiver derives another key and the unwrap fails.
        if (ZBL_ECDH_encrypt_internal(certificate, ephemeral_.get(), EVP_sha512(),
                                      reinterpret_cast<const unsigned char *>(secret_.constData()), secret_.size(),
                                      &der, &derLength)
            != ZBL_ECDH_OK) {
            qCWarning(lcMessageHeaderProcessor) << "ZBL_ECDH_encrypt_internal failed";
            return Failed;
        }
        entries_.append(QByteArray(reinterpret_cast<const char *>(der), derLength));
        OPENSSL_free(der);
        keyIds_.append(keyId);
        qCDebug(lcMessageHeaderProcessor) << "createPublicHeader"
                                          << "add subjectKeyId:" << keyId.toHex(':');
        return Added;
    }

    // Empty when no certificate was added or when the pieces do not fit the layout.
    QByteArray encode() const { return HeaderProcessor::encodePublicHeader(keyIds_, ephemeralPoint_, entries_); }

private:
    QByteArray secret_;
    zorbel::ossl::EvpPkeyPtr ephemeral_;
    QByteArray ephemeralPoint_;
    QList<QByteArray> keyIds_;
    QList<QByteArray> entries_;
};

void logCertificate(const char *role, const X509 *certificate)
{
    qCDebug(lcMessageHeaderProcessor) << "createPublicHeader" << role << getX509SerialNumber(certificate)
                                      << "Cert subjectKeyId:" << getX509SubjectKeyId(certificate).toHex(':');
}

} // namespace

HeaderProcessor::HeaderProcessor(QObject *parent) : QObject(parent)
{
    registerParseResultMetaType();
}

// Returns false with the upload unchanged on any failure. The encryptor must already hold the key
// and AAD that the message's pieces are encrypted under, since these are what gets wrapped. Own
// devices come first in the header, then the receivers.
bool HeaderProcessor::createPublicHeader(MessageEncryptor &encryptor, const std::shared_ptr<PendingUpload> &upload)
{
    if (!upload)
        return false;
    std::vector<zorbel::ossl::X509Ptr> receivers;
    for (const QByteArray &pem : upload->certificatesInfo.knownCertificates) {
        // A receiving certificate that does not parse gets no entry; the others still do.
        if (X509 *certificate = MessageEncryptor::loadPemCertToX509(pem)) {
            logCertificate(" Receiver Cert Number:", certificate);
            // loadPemCertToX509 hands over ownership, and the smart pointer in the vector takes it
            // here.
            receivers.emplace_back(certificate);
        }
    }
    QList<SharedX509> own;
    for (const SharedX509 &certificate : upload->destination.ownCerts) {
        if (certificate) {
            logCertificate(" Sender Cert Number:", certificate.get());
            own.append(certificate);
        }
    }
    // Counts parsed certificates only. If they all turn out to be skipped by the writer, the empty
    // result of encode() ends the call further down.
    if (receivers.empty() && own.isEmpty()) {
        qCCritical(lcMessageHeaderProcessor) << "ERROR: 0 certs for encryption";
        return false;
    }

    EntryWriter writer(encryptor.key() + encryptor.aad());
    DevicesInfo devices;
    for (const SharedX509 &certificate : own) {
        const EntryWriter::Outcome outcome = writer.add(certificate.get());
        if (outcome == EntryWriter::Failed)
            return false;
        // A skipped certificate has no entry, so its device is not listed as one the message was
        // encrypted for.
        if (outcome == EntryWriter::Added)
            devices.ownDeviceIds.append(qint64(getDeviceIdFromX509(certificate.get())));
    }
    const bool group = upload->attributes.isGroupChat;
    // Collects devices per user and sorts by user hash, whatever order the certificates came in.
    // Devices 5, 7 and 9 of users B, A and B become (A, [7]) and (B, [5, 9]).
    QMap<QByteArray, QList<qint64>> members;
    for (const zorbel::ossl::X509Ptr &certificate : receivers) {
        QByteArray user;
        // For an RSA certificate the user stays empty, which has no effect: the writer skips it
        // before the user is needed.
        if (group && !isRsa(certificate.get())) {
            // The subject CN holds the user hash as hex text, while senderHash is compared as raw
            // bytes, hence the decoding.
            user = QByteArray::fromHex(getX509SubjectCN(certificate.get()));
            // The own devices have their entries from the destination already.
            if (user == upload->destination.senderHash)
                continue;
        }
        const EntryWriter::Outcome outcome = writer.add(certificate.get());
        if (outcome == EntryWriter::Failed)
            return false;
        if (outcome != EntryWriter::Added)
            continue;
        const qint64 deviceId = qint64(getDeviceIdFromX509(certificate.get()));
        if (group)
            members[user].append(deviceId);
        else
            devices.receiverDeviceIds.append(deviceId);
    }
    for (auto member = members.cbegin(); member != members.cend(); ++member)
        devices.memberDeviceIds.append(qMakePair(member.key(), member.value()));

    const QByteArray header = writer.encode();
    if (header.isEmpty())
        return false;
    // The only writes to the upload, placed after the last step that can fail.
    upload->certificatesInfo.encodedPublicHeader = header;
    upload->certificatesInfo.devicesInfo = devices;
    return true;
}

// Reports ResultHashFailed when the file cannot be opened or its SHA-256 differs, and
// ResultParseFailed when the content is genuine but unusable. In both cases a file that was read
// is deleted. The decryptor gets the private key as soon as an entry matches, but the ephemeral
// key and the entry only after all bounds checks have passed.
ParseResult HeaderProcessor::parsePublicHeader(const QString &fileName, const QByteArray &expectedHash,
                                               MessageDecryptor &decryptor, const OwnEcKeys &ownKeys)
{
    int ordinal = 0;
    for (auto key = ownKeys.cbegin(); key != ownKeys.cend(); ++key)
        qCDebug(lcMessageHeaderProcessor)
            << ">>>>> HeaderProcessor::parsePublicHeader ownECKeys keyID:" << ordinal++ << key.key().toHex(':');
    qCDebug(lcMessageHeaderProcessor) << "parsePublicHeader" << fileName;

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(lcMessageHeaderProcessor) << "ERROR: open file:" << fileName;
        return ResultHashFailed;
    }
    const QByteArray header = file.readAll();
    // Closed before the removals below, because Windows refuses to delete an open file.
    file.close();
    const QByteArray actualHash = QCryptographicHash::hash(header, QCryptographicHash::Sha256);
    if (actualHash != expectedHash) {
        QFile::remove(fileName);
        qCCritical(lcMessageHeaderProcessor)
            << "ERROR: check hash failed headerHash:" << expectedHash.toHex() << "blockHash:" << actualHash.toHex()
            << "fileName:" << fileName << " fileSize:" << header.size();
        return ResultHashFailed;
    }
    const auto refuse = [&fileName]() {
        QFile::remove(fileName);
        return ResultParseFailed;
    };

    // Every offset is checked against the size before it is read: the bytes come from the network.
    const qint64 size = header.size();
    // The cast matters where char is signed: a byte such as 0x80 would otherwise become negative
    // and spoil the sizes and the count word.
    const auto byteAt = [&header](qint64 offset) { return quint8(header.at(int(offset))); };
    if (size < 2) {
        qCCritical(lcMessageHeaderProcessor) << "Invalid headerdata size (1)";
        return refuse();
    }
    // Big-endian, as QDataStream writes it: bytes 0x80 0x03 give 0x8003, and masking the flag
    // leaves a count of 3.
    const quint16 countWord = quint16((byteAt(0) << 8) | byteAt(1));
    const qint64 count = countWord & ~kEphemeralKeyFlag;
    if (count > kMaxEntries) {
        qCCritical(lcMessageHeaderProcessor) << "decrypt FAILED!!! certificates LIMIT:" << count;
        return refuse();
    }
    qint64 foundIndex = -1;
    // Stops before a key id that is not wholly in the file. With a count of 3 and 45 bytes, ids 0
    // and 1 end at 22 and 42 and are compared; id 2 would end at 62 and is not.
    for (qint64 index = 0; index < count && 2 + (index + 1) * kKeyIdSize <= size; ++index) {
        const QByteArray keyId = header.mid(int(2 + index * kKeyIdSize), kKeyIdSize);
        qCDebug(lcMessageHeaderProcessor) << "parsePublicHeader"
                                          << "key in header:" << keyId.toHex(':');
        const auto own = ownKeys.constFind(keyId);
        if (own != ownKeys.cend()) {
            foundIndex = index;
            decryptor.setPrivateKeyPem(own.value());
            break;
        }
    }
    // Also reached with a count of zero, or when the file ends before a matching key id.
    if (foundIndex < 0) {
        qCCritical(lcMessageHeaderProcessor) << "Error: foundKeyIndex == -1";
        return refuse();
    }
    // Jumps over all key ids, not just those compared: for a count of 3 the point's length byte is
    // at 2 + 60 = 62.
    qint64 offset = 2 + count * kKeyIdSize;
    // Without its flag the header carries no key material; the unwrap that follows fails.
    if (!(countWord & kEphemeralKeyFlag))
        return ResultSuccess;

    const auto cutShort = [&refuse]() {
        qCCritical(lcMessageHeaderProcessor) << "Invalid headerdata size (2)";
        return refuse();
    };
    if (offset >= size)
        return cutShort();
    const qint64 pointSize = byteAt(offset);
    const qint64 pointOffset = offset + 1;
    offset = pointOffset + pointSize;
    if (offset >= size)
        return cutShort();
    const qint64 entrySize = byteAt(offset);
    // Entries share one size, so the wanted one is found by multiplication. With a count of 3 and
    // a 65-byte point, the point starts at 63 and the entry size byte is at 128. For 100-byte
    // entries and foundIndex 2 the entry starts at 129 + 200 = 329, and the file must have at
    // least 429 bytes.
    offset += 1 + foundIndex * entrySize;
    qCDebug(lcMessageHeaderProcessor) << "parsePublicHeader"
                                      << "seekPos:" << offset << "sizeofDerEncodedEncryptedData:" << entrySize
                                      << "headerData.size:" << size;
    if (offset >= size || size < offset + entrySize)
        return cutShort();
    decryptor.setEphemeralPublicKey(header.mid(int(pointOffset), int(pointSize)));
    decryptor.setWrappedKey(header.mid(int(offset), int(entrySize)));
    return ResultSuccess;
}

// Returns an empty array instead of a partial header when the input breaks a rule of the layout:
// matching list lengths, 20-byte key ids, equal entry sizes, and point and entry lengths that fit
// in one byte.
QByteArray HeaderProcessor::encodePublicHeader(const QList<QByteArray> &keyIds, const QByteArray &ephemeralPoint,
                                               const QList<QByteArray> &entries)
{
    const int count = entries.size();
    if (count == 0 || keyIds.size() != count || ephemeralPoint.size() > 255)
        return QByteArray();
    if (count > kMaxWritableEntries) {
        qCWarning(lcMessageHeaderProcessor) << "createPublicHeader"
                                            << "too many certificates:" << count;
        return QByteArray();
    }
    // One size byte describes every entry, so all of them must be as long as the first.
    const int entrySize = entries.first().size();
    for (int i = 0; i < count; ++i) {
        if (keyIds.at(i).size() != kKeyIdSize || entries.at(i).size() != entrySize || entrySize > 255)
            return QByteArray();
    }
    QByteArray header;
    QDataStream stream(&header, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_4);
    stream << quint16(kEphemeralKeyFlag | quint16(count));
    // writeRawData adds no length prefix. The stream's << for a QByteArray would put four length
    // bytes before each id and break the 20-byte stride.
    for (const QByteArray &keyId : keyIds)
        stream.writeRawData(keyId.constData(), keyId.size());
    stream << quint8(ephemeralPoint.size());
    stream.writeRawData(ephemeralPoint.constData(), ephemeralPoint.size());
    stream << quint8(entrySize);
    for (const QByteArray &entry : entries)
        stream.writeRawData(entry.constData(), entry.size());
    return stream.status() == QDataStream::Ok ? header : QByteArray();
}

// The way in when key and AAD are already known, so no header is parsed and no private key is
// needed. All three values must be set before reinitCypher, which feeds them into the cipher
// context.
bool HeaderProcessor::initMessageDecryptor(MessageDecryptor &decryptor, const CachedPublicHeaderInfo &info,
                                           const QByteArray &iv)
{
    decryptor.setKey(info.key);
    decryptor.setAad(info.aad);
    decryptor.setIv(iv);
    return decryptor.reinitCypher();
}

} // namespace ApiV2
} // namespace CoreApi
