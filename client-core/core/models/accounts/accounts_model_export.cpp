#include "core/models/accounts/accounts_model.h"

#include "core/models/accounts/accounts_model_export_blob.h"
#include "core/storages/chats_local_storage_interface.h"
#include "core/storages/local_account_storage_interface.h"
#include "core/storages/local_settings_storage_interface.h"

#include <QDataStream>
#include <QIODevice>
#include <QJsonArray>

#include <openssl/crypto.h>

// Key pairs and chat horizons carried from another device of the account in a password-protected
// blob: the pairs are stored at once, the horizons wait until the server has moved this device's
// horizons to them.

namespace {

const QString kExportedHorizonsSection = QStringLiteral("CachedHorizons");
const QString kExportedHorizonsKey = QStringLiteral("CachedHorizons");
// The model reads the value back with this version at its initialization.
constexpr int kCachedHorizonsStreamVersion = 16;

QJsonArray exportAllKeyPairs(const QList<KeyPair> &loginKeyPairs)
{
    QJsonArray pairs;
    for (const KeyPair &pair : loginKeyPairs)
        pairs.append(KeyExportBlob::keyPairObject(pair));
    return pairs;
}

QJsonArray exportChatsHorizons(ChatsLocalStorageInterface &chatsStorage)
{
    QJsonArray horizons;
    const QList<ChatFirstMessagesInfo> stored = chatsStorage.getChatsFirstMessages();
    for (const ChatFirstMessagesInfo &horizon : stored)
        horizons.append(KeyExportBlob::horizonObject(horizon));
    return horizons;
}

QByteArray encodeCachedHorizons(const QList<ChatFirstMessagesInfo> &horizons)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(kCachedHorizonsStreamVersion);
    stream << qint32(horizons.size());
    for (const ChatFirstMessagesInfo &horizon : horizons)
        stream << horizon.id << horizon.firstMessageId << horizon.firstServiceMessageId;
    return bytes;
}

// A pair already held: the same subject key id, or, for a certificate without one, the same
// certificate, since every pair without an id would otherwise count as one and the same.
bool holdsPair(const QList<KeyPair> &pairs, const KeyPair &imported)
{
    for (const KeyPair &pair : pairs) {
        if (imported.subjectKeyId.isEmpty() ? pair.subjectKeyId.isEmpty() && pair.certificate == imported.certificate
                                            : pair.subjectKeyId == imported.subjectKeyId)
            return true;
    }
    return false;
}

} // namespace

QByteArray AccountsModel::exportKeysAndChatsHorizonsIntoEncryptedData(const QString &password)
{
    QByteArray text = KeyExportBlob::plaintext(account_.credentialOrigin, exportAllKeyPairs(account_.loginKeyPairs),
                                               exportChatsHorizons(*chatsLocalStorage_));
    const QByteArray blob = KeyExportBlob::seal(text, password);
    OPENSSL_cleanse(text.data(), std::size_t(text.size()));
    if (blob.isEmpty())
        qCWarning(lcAccountsModel) << objectName()
                                   << "exportKeysAndChatsHorizonsIntoEncryptedData: the key derivation failed";
    return blob;
}

CoreApi::KeysImportResult AccountsModel::importKeyPairsAndChatsHorizons(const QByteArray &data, const QString &password)
{
    KeyExportBlob::Content content;
    const CoreApi::KeysImportResult result = KeyExportBlob::open(data, password, account_.credentialOrigin, content);
    if (result != CoreApi::KeysImportResult::Ok) {
        qCDebug(lcAccountsModel) << objectName() << "importKeyPairsAndChatsHorizons" << result;
        return result;
    }
    // Horizons without their key pairs would move this device's horizons to messages it cannot
    // read: a failed store takes nothing over.
    if (!storeImportedKeyPairs(content.keyPairs))
        return CoreApi::KeysImportResult::InternalError;
    takeImportedHorizons(content.horizons);
    return CoreApi::KeysImportResult::Ok;
}

bool AccountsModel::storeImportedKeyPairs(const QList<KeyPair> &pairs)
{
    const QList<KeyPair> loginKeyPairsBefore = account_.loginKeyPairs;
    const auto fail = [&](const char *step) {
        qCWarning(lcAccountsModel) << objectName() << "importKeyPairsAndChatsHorizons:" << step << "failed";
        localAccountStorage_->rollbackTransaction();
        account_.loginKeyPairs = loginKeyPairsBefore;
        return false;
    };
    if (!localAccountStorage_->beginTransaction()) {
        qCWarning(lcAccountsModel) << objectName() << "importKeyPairsAndChatsHorizons: beginTransaction failed";
        return false;
    }
    for (const KeyPair &pair : pairs) {
        qCDebug(lcAccountsModel) << "importKeyPairsAndChatsHorizons"
                                 << "subjectKeyId:" << pair.subjectKeyId.toHex(':').constData();
        if (holdsPair(account_.loginKeyPairs, pair))
            continue;
        if (!localAccountStorage_->insertImportedAccountKeyAndCertificate(pair.privateKey, pair.certificate))
            return fail("insertImportedAccountKeyAndCertificate");
        account_.loginKeyPairs.append(pair);
    }
    if (!localAccountStorage_->commitTransaction())
        return fail("commitTransaction");
    return true;
}

void AccountsModel::takeImportedHorizons(const QList<ChatFirstMessagesInfo> &horizons)
{
    cachedHorizons_ = horizons;
    if (localSettingsStorage_)
        localSettingsStorage_->setValue(kExportedHorizonsSection, kExportedHorizonsKey, encodeCachedHorizons(horizons),
                                        false);
    // Offline, the next return online sends them.
    if (online_)
        sendCachedHorizons();
}

void AccountsModel::onCallbackMoveChatDeviceHorizonsResultReceived(qulonglong opaqueData, qulonglong resultCode)
{
    qCDebug(lcAccountsModel) << "AccountsModel::onCallbackMoveChatDeviceHorizonsResultReceived result:"
                             << QByteArray::number(resultCode, 16).constData();
    // The answer to an earlier move, or to nobody's, settles nothing: the horizons now pending may
    // be another import's.
    if (opaqueData == 0 || opaqueData != horizonsMoveOpaque_)
        return;
    horizonsMoveOpaque_ = 0;
    // Refused or unanswered: the horizons stay and go out again at the next return online.
    if (resultCode != 0)
        return;
    chatsLocalStorage_->updateChatsFirstMessages(cachedHorizons_);
    cachedHorizons_.clear();
    if (localSettingsStorage_)
        localSettingsStorage_->clearSection(kExportedHorizonsSection);
}
