/*
 * Builds and reads block "1", the message attributes encrypted under the message key. For sending,
 * createEncryptedHeader serialises the fields, pads and encrypts them. For a download,
 * parseEncryptedHeader splits the block, takes the key from the record at hand, the storage or
 * block "0", in that order, and passes the plaintext to fillAttributes. decryptPushMessage ends in
 * the same reader but works with a cached key only and accepts a cut copy. The writer and
 * fillAttributes must keep the same field order and stream version, as nothing in the data names
 * its fields.
 */
#include "header_processor.h"

#include "core/storages/local_cached_certificates_storage_interface.h"

#include <QDateTime>
#include <QFile>
#include <QtEndian>

#include <openssl/rand.h>

namespace CoreApi {
namespace ApiV2 {

namespace {

// The header plaintext is padded to a multiple of this.
constexpr int kPieceBlockSize = 16;
constexpr int kHeaderTagSize = MessageDecryptor::kTagSize;
constexpr int kHeaderIvSize = MessageDecryptor::kIvSize;
constexpr int kHeaderFormatVersion = 1;
// A byte string read from outside grows by at most this much before its bytes have arrived.
constexpr quint32 kReadStep = 0x100000;

void writeByteArrays(QDataStream &stream, const QList<QByteArray> &items)
{
    // A 32-bit count, then each item with its own 32-bit length: two items of 20 bytes take 4 + 2
    // * 24 = 52 bytes. readByteArrays relies on those 4 bytes per item.
    stream << qint32(items.size());
    for (const QByteArray &item : items)
        stream << item;
}

// A byte string cut short reads as empty, as Qt's own reader gives it, without that reader's
// allocation of a whole step for a stated length the bytes do not back.
void readByteString(QDataStream &stream, QByteArray &out)
{
    if (HeaderProcessor::readBrokenQByteArray(stream, out))
        out.clear();
}

// The count comes from the sender: items are read only while bytes for them are left, and a count
// that cannot fit reads as a cut-short stream rather than as one allocation.
QList<QByteArray> readByteArrays(QDataStream &stream)
{
    QList<QByteArray> items;
    qint32 count = 0;
    stream >> count;
    QIODevice *device = stream.device();
    if (stream.status() != QDataStream::Ok)
        return items;
    // Each item takes at least its 4-byte length, so a count of 1000000 with 100 bytes left is
    // refused before any item is read. Seeking to the end makes the fields after the list come up
    // short too, instead of being read from the middle of it.
    if (count < 0 || qint64(count) * 4 > device->bytesAvailable()) {
        device->seek(device->size());
        stream.setStatus(QDataStream::ReadPastEnd);
        return items;
    }
    for (qint32 i = 0; i < count; ++i) {
        QByteArray item;
        readByteString(stream, item);
        // The item that was cut is dropped; the ones before it are kept.
        if (stream.status() != QDataStream::Ok)
            break;
        items.append(item);
    }
    return items;
}

} // namespace

QByteArray HeaderProcessor::createEncryptedHeader(MessageEncryptor &encryptor,
                                                  const std::shared_ptr<PendingUpload> &upload)
{
    if (!upload)
        return QByteArray();
    const MessageUploadAttributes &attributes = upload->attributes;
    QByteArray plain;
    {
        QDataStream stream(&plain, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_5_4);
        // The zero holds the place of the length, which is known only once the padding is in.
        stream << qint32(0) << qint16(kHeaderFormatVersion);
        // Each byte string goes out as a 32-bit length and its bytes. fillAttributes reads in
        // exactly this order, so a field added or moved here must change there as well.
        stream << attributes.fileName << attributes.mimeType << attributes.senderDisplayName;
        writeByteArrays(stream, upload->destination.receivers);
        stream << attributes.thumbnail << attributes.content << qint64(attributes.messageAttributes)
               << attributes.previewUrl << attributes.previewData;
        // The stream writes straight through to plain, so its size is current here. 100 bytes
        // leave a rest of 4 and get 12 more, making 112; a size that is already a multiple gets
        // none.
        const int rest = plain.size() % kPieceBlockSize;
        if (rest != 0) {
            QByteArray padding(kPieceBlockSize - rest, Qt::Uninitialized);
            // The padding buffer is uninitialised until this fills it, so a failure ends here
            // rather than putting stray memory into the message.
            if (RAND_bytes(reinterpret_cast<unsigned char *>(padding.data()), padding.size()) != 1)
                return QByteArray();
            stream.writeRawData(padding.constData(), padding.size());
        }
        if (stream.status() != QDataStream::Ok)
            return QByteArray();
    }
    // The length counts everything after itself, padding included: 108 for a plaintext of 112
    // bytes. The reader has no need to strip the padding, since every field carries its own length
    // and what follows the last one is not read.
    qToBigEndian<qint32>(plain.size() - 4, plain.data());
    return encryptor.encryptBlock(plain);
}

// The state that is zeroed tells which block to fetch again: 1 when block "1" is unreadable or too
// short, 0 when the public header is absent or does not match its hash. Other failures, a failed
// decryption among them, leave both states as they were.
ParseResult
HeaderProcessor::parseEncryptedHeader(const std::shared_ptr<FileForDeviceExInternal2> &item,
                                      MessageDownloadAttributes &attributes, MessageDecryptor &decryptor,
                                      const OwnEcKeys &ownKeys, const QString &downloadsPath,
                                      const std::shared_ptr<LocalCachedCertificatesStorageInterface> &storage)
{
    if (!item)
        return ResultParseFailed;
    const QString blockDir = downloadsPath + QLatin1Char('/') + QString::number(item->downloadId);
    const QString encryptedHeaderPath = blockDir + QStringLiteral("/1");
    const QString publicHeaderPath = blockDir + QStringLiteral("/0");

    QFile file(encryptedHeaderPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(lcMessageHeaderProcessor) << "Unable to open block file" << encryptedHeaderPath;
        item->blockStates[1] = 0;
        return ResultIOFailed;
    }
    qCDebug(lcMessageHeaderProcessor) << "parseEncryptedHeader"
                                      << " headerSize:" << file.size();
    const QByteArray block = file.readAll();
    // readAll cannot report an error, so a short read shows only in the size.
    const bool readWhole = block.size() == file.size();
    file.close();
    if (!readWhole) {
        qCCritical(lcMessageHeaderProcessor) << "Unable to read block file" << encryptedHeaderPath;
        item->blockStates[1] = 0;
        return ResultIOFailed;
    }
    // Taken apart from both ends: a block of 192 bytes gives a 16-byte tag, a 32-byte hash, a
    // 16-byte IV and 128 bytes of ciphertext. A block shorter than a tag leaves data empty and
    // fails the size check below.
    const QByteArray tag = block.right(kHeaderTagSize);
    QByteArray data = block.left(qMax(0, block.size() - kHeaderTagSize));
    qCDebug(lcMessageHeaderProcessor) << "MAC of Encrypted header" << tag.toHex();
    if (data.size() < kHashSize) {
        qCCritical(lcMessageHeaderProcessor) << "Invalid header data" << data.size() << "<" << kHashSize;
        item->blockStates[1] = 0;
        return ResultParseFailed;
    }
    const QByteArray headerHash = data.left(kHashSize);
    data.remove(0, kHashSize);
    qCDebug(lcMessageHeaderProcessor) << "public header hash:" << headerHash.toHex();

    // Shared by the checks for a missing IV and for an empty ciphertext.
    const auto noData = []() {
        qCWarning(lcMessageHeaderProcessor) << "No header data";
        return ResultParseFailed;
    };
    // The service hands over the record it found, which spares a blocking call to its thread.
    const CachedPublicHeaderInfo cached = item->cachedHeader.isUsable() && item->cachedHeader.headerHash == headerHash
        ? item->cachedHeader
        : storage ? storage->getPublicHeaderInfoByHeaderHash(headerHash)
                  : CachedPublicHeaderInfo();
    // The item's own record counts only when its hash equals the one in this block, as the key of
    // another public header would not fit. With a usable record block "0" is not touched at all.
    if (cached.isUsable()) {
        qCDebug(lcMessageHeaderProcessor) << "<<<<<<<<<<<<<<<<<Using cached data for decrypting!";
        if (data.size() < kHeaderIvSize)
            return noData();
        const QByteArray iv = data.left(kHeaderIvSize);
        data.remove(0, kHeaderIvSize);
        if (!initMessageDecryptor(decryptor, cached, iv)) {
            qCWarning(lcMessageHeaderProcessor) << "Unable to reinit cypher";
            return ResultParseFailed;
        }
    } else {
        if (!QFile::exists(publicHeaderPath)) {
            // The hash goes into the item because it names the public header that has to be
            // fetched.
            item->headerHash = headerHash;
            item->blockStates[0] = 0;
            return ResultUnencryptedHeaderNeedLoaded;
        }
        qCDebug(lcMessageHeaderProcessor) << "<<<<<<<<<<<<<<<<<Using data from new publicHeader for decrypting!";
        const ParseResult parsed = parsePublicHeader(publicHeaderPath, headerHash, decryptor, ownKeys);
        if (parsed == ResultHashFailed) {
            item->blockStates[0] = 0;
            return ResultHashFailed;
        }
        if (parsed != ResultSuccess)
            return parsed;
        if (data.size() < kHeaderIvSize)
            return noData();
        // parsePublicHeader has left this device's entry and the keys in the decryptor; the IV is
        // added before init, after which the key and AAD can be read back.
        decryptor.setIv(data.left(kHeaderIvSize));
        data.remove(0, kHeaderIvSize);
        if (!decryptor.init())
            return ResultParseFailed;
        // Kept so that the next block under the same public header needs no unwrapping. A failed
        // store is only logged, since the decryptor already holds the key.
        CachedPublicHeaderInfo unwrapped;
        unwrapped.headerHash = headerHash;
        unwrapped.key = decryptor.key();
        unwrapped.aad = decryptor.aad();
        unwrapped.timeStamp = QDateTime::currentMSecsSinceEpoch();
        const bool stored = storage && storage->updatePublicHeaderInfo(unwrapped);
        qCDebug(lcMessageHeaderProcessor) << "update public header info result:" << stored;
    }
    if (data.isEmpty())
        return noData();
    // An empty result means failure, which is why an empty ciphertext is turned away before this
    // call.
    QByteArray plain = decryptor.decryptBlock(data, tag);
    if (plain.isEmpty()) {
        qCWarning(lcMessageHeaderProcessor) << "Unable to decrypt block";
        return ResultParseFailed;
    }
    if (plain.size() < 4) {
        qCWarning(lcMessageHeaderProcessor) << "EncryptedHeaderSize size < " << 4;
        return ResultParseFailed;
    }
    // The writer stored the total less 4, so a plaintext of 112 bytes says 108, just what is left
    // once these four bytes are removed.
    const qint32 length = qFromBigEndian<qint32>(plain.constData());
    qCDebug(lcMessageHeaderProcessor) << "parseEncryptedHeader"
                                      << "++++received encrypedHeaderSize2:" << length;
    plain.remove(0, 4);
    if (plain.size() < length) {
        qCWarning(lcMessageHeaderProcessor) << "Invalid decrypted block data (unexpected size)" << plain.size();
        return ResultParseFailed;
    }
    fillAttributes(plain, attributes, nullptr);
    // These two come from the download record, not from the decrypted header.
    attributes.chatId = item->chatId;
    attributes.senderMessageId = item->senderMessageId;
    return ResultSuccess;
}

// The hash at the front of the copy is skipped, not compared, so info has to be the record for
// that hash. When this returns false, neither attributes nor broken has been written.
bool HeaderProcessor::decryptPushMessage(const QByteArray &copy, bool truncated, const CachedPublicHeaderInfo &info,
                                         MessageDownloadAttributes &attributes, bool *broken)
{
    // The hash, the IV, at least one ciphertext byte and the tag (or where it would be).
    if (copy.size() < kHashSize + kHeaderIvSize + 1 + kHeaderTagSize || !info.isUsable())
        return false;
    const QByteArray tag = copy.right(kHeaderTagSize);
    // The last 16 bytes come off in either case; for a truncated copy they are not used as a tag.
    // The smallest copy accepted, 65 bytes, leaves one byte of ciphertext.
    const QByteArray rest = copy.left(copy.size() - kHeaderTagSize);
    const QByteArray iv = rest.mid(kHashSize, kHeaderIvSize);
    const QByteArray cipher = rest.mid(kHashSize + kHeaderIvSize);
    MessageDecryptor decryptor;
    if (!initMessageDecryptor(decryptor, info, iv))
        return false;
    const QByteArray plain = decryptor.decryptBlock(cipher, truncated ? QByteArray() : tag);
    if (plain.isEmpty())
        return false;
    // The length field is skipped unchecked, as a cut copy holds fewer bytes than it states.
    fillAttributes(plain.mid(4), attributes, broken);
    return true;
}

void HeaderProcessor::fillAttributes(const QByteArray &data, MessageDownloadAttributes &attributes, bool *broken)
{
    QDataStream stream(data);
    stream.setVersion(QDataStream::Qt_5_4);
    // Read to move past it; the fields below are parsed the same way whatever it says.
    qint16 version = 0;
    stream >> version;
    readByteString(stream, attributes.fileName);
    readByteString(stream, attributes.mimeType);
    readByteString(stream, attributes.senderDisplayName);
    attributes.receivers = readByteArrays(stream);

    const bool thumbnailCut = readBrokenQByteArray(stream, attributes.thumbnail);
    if (broken) {
        *broken = thumbnailCut;
        // Part of a thumbnail is of no use, so it is dropped. The text and the fields after it are
        // not read and keep what they held.
        if (thumbnailCut) {
            attributes.thumbnail.clear();
            return;
        }
    }
    const bool textCut = readBrokenQByteArray(stream, attributes.content);
    if (broken) {
        *broken = textCut;
        // Of 100 bytes that arrived 68 are kept, and of 32 or fewer none. The fields after the
        // text are left unread.
        if (textCut) {
            // The end of a cut text may hold a broken character or item of the model's own form.
            attributes.content.chop(qMin(32, attributes.content.size()));
            return;
        }
    }
    // A cut from here on is not reported through broken, which speaks for the thumbnail and the
    // text only; a preview field that is cut reads as empty.
    stream >> attributes.messageAttributes;
    readByteString(stream, attributes.previewUrl);
    readByteString(stream, attributes.previewData);
}

bool HeaderProcessor::readBrokenQByteArray(QDataStream &stream, QByteArray &out)
{
    out.clear();
    quint32 length = 0;
    stream >> length;
    // With no length read there is nothing to call cut: out stays null and the stream's status
    // carries the failure. That status persists, so after one failed field the later ones end here
    // too.
    if (stream.status() != QDataStream::Ok)
        return false;
    // This length is how QDataStream marks a null byte array.
    if (length == 0xffffffffu)
        return false;
    out = QByteArray("");
    QIODevice *device = stream.device();
    quint32 remaining = length;
    // If 3000000 bytes are stated but 1000 are left in a buffer, the first step shrinks from
    // 1048576 to 1000 and is read; the second finds nothing, sets the status and returns true with
    // those 1000 bytes in out.
    while (remaining > 0) {
        int step = int(qMin(remaining, kReadStep));
        // A buffer or file says how much it holds: the output grows no further than that.
        if (device && !device->isSequential())
            step = int(qMin<qint64>(step, device->bytesAvailable()));
        if (step <= 0) {
            stream.setStatus(QDataStream::ReadPastEnd);
            return true;
        }
        const int start = out.size();
        out.resize(start + step);
        const int read = stream.readRawData(out.data() + start, step);
        if (read < step) {
            // Trims the part of the step that was not filled; a read error gives -1, which counts
            // as no bytes.
            out.resize(start + qMax(0, read));
            return true;
        }
        remaining -= quint32(step);
    }
    return false;
}

} // namespace ApiV2
} // namespace CoreApi
