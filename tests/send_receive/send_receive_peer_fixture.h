#pragma once

// The send and receive service over its real neighbours on loopback: the real FrontendConnection
// signed in by certificate to the stateful test peer (tests/peer/peer.py) as the user "me", the
// real MessageServiceClient talking TLS to the test message service (tests/peer/msgservice.py),
// real storages in a temp container and a real state dispatcher brought online.
//
//   SendReceivePeerFixture f;      one per test class, a member of it
//   initTestCase:    ZORBEL_SKIP_WITHOUT_TEST_PEER(); ZORBEL_SKIP_WITHOUT_TEST_MESSAGE_SERVICE();
//                    QVERIFY(f.start());            both peers running
//   init:            QVERIFY(f.prepare(serial));    peers reset, "me" holds a device certificate of
//                                                   the test root (f.me), the component made
//                    f.addDevice("bob") ...          devices of other users, as the peer issues them
//                    QVERIFY(f.signIn());            signed in, token and endpoint handed over the
//                                                   connection, online, the component ready
//   cleanup:         f.close();
//   cleanupTestCase: f.stop();
//
// The component, the connection and the storages live on the test's thread; the client on the
// core's message-service client thread, the tasks on its crypto thread.

#include "message_send_receive_fixture.h"
#include "signed_in_peer_connection.h"
#include "test_message_service.h"

#include "core/api/messages/messagesendreceiverstructsV2.h"
#include "core/network/http/messageserviceclient.h"
#include "core/state_dispatcher.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class FakeErrorsReportsApi;

namespace CoreApi {
class CryptoContainer;
}

// A device of a user of the peer: its key and the certificate the test root issued for it.
struct PeerDevice
{
    QByteArray userHash;
    quint64 deviceId = 0;
    QByteArray certificatePem;
    QByteArray keyPem;
    QByteArray subjectKeyId;

    bool isValid() const { return !certificatePem.isEmpty() && !keyPem.isEmpty() && !subjectKeyId.isEmpty(); }
};

// What a receiving device made of a message: the decryptor task's result and what it read.
struct PeerDecrypted
{
    int result = -1;
    CoreApi::ApiV2::MessageDownloadAttributes attributes;
    // The decrypted content as the receiver's container holds it; empty without one.
    QByteArray content;
};

// The blocks an encryptor task wrote for a message.
struct PeerEncrypted
{
    int result = -1;
    QByteArray header; // block "0": the public and encrypted headers
    QByteArray body; // block "1": the message data, led by the 32-byte header hash
    QByteArray content; // block "2": the encrypted content; empty without one
    QByteArray headerHash;
};

class SendReceivePeerFixture
{
public:
    static constexpr int kWaitMs = 10000;
    // Retries of the service come after this, so a test never waits the production pause.
    static constexpr int kRetryMs = 50;

    SendReceivePeerFixture();
    ~SendReceivePeerFixture();

    bool start();
    void stop();

    // The serial names "me"'s login certificate; each class takes its own.
    bool prepare(quint64 serial);
    bool signIn();
    void close();

    // A new device of that user, its certificate among the user's for the peer's answers.
    PeerDevice addDevice(const QString &login, quint64 deviceId = 0);
    static QByteArray loginHash(const QString &login);

    // The message service's stateful messages ("messages" op) and a header kept under its hash.
    QJsonObject messagesState() { return service.messagesState(); }
    QJsonObject postedRecord(int index);
    bool keepHeader(qint64 chatId, const QByteArray &headerHash, const QByteArray &header);
    // A file on the service's file host, as though uploaded -> its download URL.
    QString putFile(const QByteArray &bytes);
    // Pushes a new-message notification to "me" over the frontend connection; held, the peer
    // keeps it (after the client settings naming the endpoint) until "me" signs in.
    bool notify(const QJsonObject &message, bool held = false);
    // The optional file list of a notification, in its stream form, as hex.
    static QString fileListHex(const QList<QPair<QByteArray, qint64>> &files);

    // A file of the component's container, whole; empty when it cannot be read.
    QByteArray containerFile(const QString &path) const;

    // Decrypts a message as that receiving device would, on the crypto thread with a container of
    // its own; the header and body as the service holds them.
    PeerDecrypted decrypt(const PeerDevice &device, const QByteArray &header, const QByteArray &body,
                          const QByteArray &content = {});
    // Encrypts a message from the sending device for the receivers' certificates with the real
    // encryptor task; with content, the file goes in as an attachment.
    PeerEncrypted encrypt(const PeerDevice &sender, const QList<QByteArray> &receiverCertificates,
                          const CoreApi::ApiV2::MessageUploadAttributes &attributes, const QByteArray &content = {});

    std::unique_ptr<CoreThreadPool> threads;
    SignedInPeerConnection frontend;
    zorbel::test::TestMessageService service;
    std::unique_ptr<AccountStoragesFixture> storages;
    // The component's file system and unencrypted settings.
    std::unique_ptr<ContainerDatabaseFixture> container;
    std::shared_ptr<zorbel::settings::Settings> settings;
    std::shared_ptr<FakeMessagesAccountModel> account;
    std::shared_ptr<CoreApi::StateDispatcher> dispatcher;
    std::shared_ptr<FakeServiceInfoApi> serviceInfo;
    std::shared_ptr<FakeErrorsReportsApi> reports;
    std::shared_ptr<CoreApi::ApiV2::MessageServiceClient> client;
    std::shared_ptr<CoreApi::ApiV2::MessageSendReceiveHttpApi> api;
    PeerDevice me;

private:
    QJsonObject endpointNotification();

    std::unique_ptr<QTemporaryDir> application_;
};
