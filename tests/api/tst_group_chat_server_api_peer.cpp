/*
 * Runs one scenario against a live peer: create a group, rename it, delete it while the connection
 * is cut, then sign in again and see the deletion go out a second time. init builds the stack from
 * the bottom up and signs in last, and cleanup takes it down from the top. The deletion survives
 * the drop as a row in the request storage, so the test watches both the API's signals and the
 * DeleteChat rows.
 */
#include "core/api/groupchatserverapi/group_chat_server_api.h"
#include "core/storages/local_cached_requests_storage.h"
#include "signed_in_peer_connection.h"
#include "test_registry.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using PeerState = FrontendConnectionInterface::FrontendConnectionState;
using Tag = LocalCachedRequestsStorageInterface::CachedRequestTags;

// Upper limit for a single wait. The QTRY macros return as soon as their condition holds, so a
// passing run does not use it up.
constexpr int kPeerWaitMs = 5000;
constexpr quint64 kPeerSerial = 0x0A0B0C0D0E0F1031ULL;
constexpr qint64 kLocalChat = 0x51;

} // namespace

// The group chat API over a real connection signed in to the stateful test peer: a group made,
// renamed, and deleted across a dropped connection. Both live on the test's thread.
class TstGroupChatServerApiPeer : public SignedInPeerTest
{
    Q_OBJECT

    std::shared_ptr<LocalCachedRequestsStorage> storage_;
    std::shared_ptr<GroupChatServerAPI> api_;

    bool signIn() { return p_.signIn(); }

    QJsonObject send(const QJsonObject &command) { return p_.send(command); }

private slots:
    void init()
    {
        // A dropped connection stays down until the test signs in again.
        p_.timings.foregroundReconnectMs = 3600000;
        QVERIFY(p_.prepare(kPeerSerial));
        p_.connection->setFrameSink({});
        // The API gets the same storage object that the test keeps, so the test can look at the
        // rows the API writes.
        storage_ = std::make_shared<LocalCachedRequestsStorage>(nullptr, p_.database->database());
        QVERIFY(storage_->initialize());
        api_ = std::make_shared<GroupChatServerAPI>(nullptr, p_.connection, storage_);
        QVERIFY(api_->initialize());
        QVERIFY(signIn());
    }

    void cleanup()
    {
        // The null checks cover an init that stopped before building these objects. The API goes
        // first because it was built on the storage and the connection.
        if (api_)
            api_->deinitialize();
        api_.reset();
        if (storage_) {
            // Removes a deletion that a test stopped halfway has left stored, while the storage is
            // still initialized.
            storage_->removeRequestsByTag(Tag::DeleteChat);
            storage_->deinitialize();
        }
        storage_.reset();
        p_.close();
    }

    void aDeletionCutOffByADropGoesOutAgainAtTheNextSignIn()
    {
        // The spy is connected before the request is made, so no answer can slip past it. The same
        // order is kept for the spies below.
        QSignalSpy created(api_.get(), &GroupChatServerApiInterface::callbackCreateGroupChatV3Result);
        api_->requestCreateGroupChatV4(kLocalChat, QStringLiteral("Team"), "big", "small",
                                       {{QByteArray(32, 'b'), "bee"}}, 0x1001, QStringLiteral("me"));
        QTRY_COMPARE_WITH_TIMEOUT(created.size(), 1, kPeerWaitMs);
        QCOMPARE(created.at(0).at(0).value<qlonglong>(), kLocalChat);
        QCOMPARE(created.at(0).at(2).value<CoreApi::NewChatResult>(), CoreApi::NewChatResult::Ok);
        const qint64 groupId = created.at(0).at(1).value<qlonglong>();
        QVERIFY(groupId != 0);

        QSignalSpy renamed(api_.get(), &GroupChatServerApiInterface::callbackUpdateGroupChatNameResult);
        api_->requestUpdateChatName(groupId, kLocalChat, QString::fromUtf8("Gr\xc3\xbcppe"));
        QTRY_COMPARE_WITH_TIMEOUT(renamed.size(), 1, kPeerWaitMs);
        QCOMPARE(renamed.at(0).at(1).value<CoreApi::UpdateChatResult>(), CoreApi::UpdateChatResult::Ok);

        // The peer drops the connection when the deletion arrives, without answering it.
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("on")},
                       {QStringLiteral("code"), 0x0C0A},
                       {QStringLiteral("close"), QStringLiteral("abort")},
                       {QStringLiteral("times"), 1}})
                     .isEmpty());
        QSignalSpy deleted(api_.get(), &GroupChatServerApiInterface::callbackDeleteChatResult);
        api_->requestDeleteChat(groupId, kLocalChat);
        QTRY_COMPARE_WITH_TIMEOUT(deleted.size(), 1, kPeerWaitMs);
        // A failed deletion is told with chat 0 instead of kLocalChat, and its row stays stored
        // for another try.
        QCOMPARE(deleted.at(0).at(0).value<qlonglong>(), 0);
        QCOMPARE(deleted.at(0).at(1).value<CoreApi::DeleteChatResult>(), CoreApi::DeleteChatResult::UnknownError);
        QCOMPARE(storage_->getRequestsByTag(Tag::DeleteChat).size(), 1);
        // Waits until the client itself has noticed the drop, so that the sign-in below starts
        // from a connection that is down.
        QTRY_VERIFY_WITH_TIMEOUT(p_.connection->getClientState() != PeerState::StateOnline, kPeerWaitMs);

        QVERIFY(signIn());
        // The test does not ask for the deletion again: this second result comes from the stored
        // row, sent at sign-in. The API object has lived through the drop, so the success can name
        // kLocalChat.
        QTRY_COMPARE_WITH_TIMEOUT(deleted.size(), 2, kPeerWaitMs);
        QCOMPARE(deleted.at(1).at(0).value<qlonglong>(), kLocalChat);
        QCOMPARE(deleted.at(1).at(1).value<CoreApi::DeleteChatResult>(), CoreApi::DeleteChatResult::Ok);
        QVERIFY(storage_->getRequestsByTag(Tag::DeleteChat).isEmpty());

        // The peer no longer knows the group.
        QSignalSpy read(p_.connection.get(), &FrontendConnectionInterface::callbackGetGroupChatV4Result);
        p_.connection->sendGetGroupChatV4(0, groupId);
        QTRY_COMPARE_WITH_TIMEOUT(read.size(), 1, kPeerWaitMs);
        // Any nonzero code passes, so the test does not fix which error the peer gives for a
        // missing group.
        QVERIFY(read.at(0).at(1).value<quint64>() != 0);
    }
};

ZORBEL_TEST(TstGroupChatServerApiPeer)
#include "tst_group_chat_server_api_peer.moc"
