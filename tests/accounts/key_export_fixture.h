#pragma once

// The account model over real storages for the key export and import: an account of the golden
// blob's login, the golden key pair and chats, and blobs made on the side.
//
//   KeyExportFixture f;           the account stored (credential kLogin), nothing initialized
//   f.storeGoldenKeySet()         the blob's login pair as the account's key set
//   f.storeGoldenChats()          the blob's two chats with their horizons
//   f.initialize()                the model comes up and loads it all
//   goldenBlob() / goldenText()   the files make_golden.py wrote
//   f.blob(json, password)        a blob of that text, made by the codec with the real derivation

#include "accounts_model_fixture.h"
#include "core/models/accounts/account_stored_values.h"
#include "core/models/accounts/accounts_model_export_blob.h"
#include "core/storages/chats_local_storage_interface.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

namespace key_export_test {

const QString kLogin = QStringLiteral("alice@example.org");
const QString kPassword = QStringLiteral("correct horse battery staple");
const QByteArray kGoldenSalt = "zorbel-salt-0001";
const QByteArray kGoldenIv = QByteArray::fromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
const QList<ChatFirstMessagesInfo> kGoldenHorizons = {{5001, 12, QStringLiteral("svc-12")}, {5002, 40, QString()}};

inline QByteArray dataFile(const char *name)
{
    QFile file(QStringLiteral(ZORBEL_SOURCE_DIR "/tests/accounts/key_export_data/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qWarning() << "missing fixture" << file.fileName();
    return file.readAll();
}

inline QByteArray goldenBlob()
{
    return QByteArray::fromHex(dataFile("golden_blob.hex").trimmed());
}
inline QByteArray goldenText()
{
    return dataFile("golden_plaintext.json");
}

// The golden text with one member changed (an invalid value removes it).
inline QByteArray goldenTextWith(const QString &member, const QJsonValue &value)
{
    QJsonObject root = QJsonDocument::fromJson(goldenText()).object();
    if (value.isUndefined())
        root.remove(member);
    else
        root.insert(member, value);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

inline bool run(QSqlDatabase database, const QString &statement)
{
    QSqlQuery query(database);
    return query.exec(statement);
}

// Pins the salt and IV of the exports made while it lives.
class PinnedRandom
{
public:
    PinnedRandom(const QByteArray &salt, const QByteArray &iv)
    {
        auto next = std::make_shared<int>(0);
        KeyExportBlob::setRandomBytesForTests([salt, iv, next](int) { return (*next)++ % 2 == 0 ? salt : iv; });
    }
    ~PinnedRandom() { KeyExportBlob::setRandomBytesForTests({}); }
};

class KeyExportFixture : public AccountsModelFixture
{
public:
    KeyExportFixture() { storeAccount(77, kLogin); }

    void storeGoldenKeySet()
    {
        account().updateAccountKeysAndCertificates(dataFile("login_key.pem"), "enc key", dataFile("login_cert.pem"),
                                                   "enc cert", 10);
    }

    void storeGoldenChats()
    {
        qint64 localId = 1;
        for (const ChatFirstMessagesInfo &horizon : kGoldenHorizons) {
            storages.chats->addNewGroupChatWithId(CoreApi::Group, horizon.id, QStringLiteral("chat"), {}, {}, localId);
            storages.chats->setChatFirstMessages(localId, horizon.firstMessageId, horizon.firstServiceMessageId);
            ++localId;
        }
    }

    QByteArray blob(const QByteArray &text, const QString &password = kPassword)
    {
        return KeyExportBlob::seal(text, password);
    }

    QList<KeyPair> storedLoginPairs() { return account().loadAccount().loginKeyPairs; }
    QVariant storedHorizons()
    {
        return settings().getValue(QStringLiteral("CachedHorizons"), QStringLiteral("CachedHorizons"));
    }

    QList<QVariantList> horizonMoves()
    {
        postSyncCall(connection.get(), [] {});
        return connection->callsNamed(QStringLiteral("sendMoveChatDeviceHorizons"));
    }
};

} // namespace key_export_test
