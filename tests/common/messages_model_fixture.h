#pragma once

// A messages model on a real messages storage in a new encrypted container, with the real contacts
// model, the fake chats model and the fake send and receive service, all on the test's thread.
//
//   MessagesModelFixture f;                  // initialized; the user and one peer are contacts
//   f.singleChat(5, 500, f.peerHash());      // a chat the fake chats model knows
//   f.model->onMessageReceivedNotify(0, f.incoming(7, f.peerHash()), false);
//   f.readStored(id)                         // the row as the storage reads it back
//   f.storeInChat(5, 101)                    // a stored message with server id 101, past the model
//   f.timeline(5, 500, {101, 102})           // a single chat with the peer holding two of them
//   f.fetched(101)                           // the same message as a page fetch brings it
//   f.pushStorage, f.unencrypted.database()  // the real push storage and the database it is on
//   f.serviceLines                           // every service line handed to addChatServiceMessage,
//                                            // also logged as "addChatServiceMessage" in f.chats->events
//   f.account()                              // the account the model asks for this device
//   f.serviceLineIds                         // what addChatServiceMessage answered for each line
//   f.contactsFixture()                      // the contacts model's own fixture: its server API
// Options: PeerBlocked (the peer is on the block list), ModelNotInitialized (the model is made
// but initialize() is left to the test), FaultyWrites (the messages container's file is the fault
// layer's target: the test class installs the layer first, faultvfs::installUnderSecurefs, and
// arms it, faultvfs::arm).

#include "../storages/container_database_fixture.h"
#include "../storages/sqlite_fixture.h"
#include "fake_chat_info.h"
#include "fake_message_send_receive_api.h"

#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/models/messages/message_data_codec.h"
#include "core/models/messages/usermessagesmodel.h"
#include "core/state_dispatcher.h"
#include "core/storages/local_messages_storage.h"
#include "core/storages/push_messages_storage.h"
#include "core/utils/text/text_entity.h"

#include <QTemporaryDir>

#include <memory>

struct MessagesModelContacts;
class ContactsModelFixture;
class FakeAccountModel;

// The model with every service line recorded before it is stored.
class ServiceLineRecordingModel : public UserMessagesModel
{
public:
    using UserMessagesModel::UserMessagesModel;

    qint64 addChatServiceMessage(const SeviceMessageData &data) override;

    QList<SeviceMessageData> *lines = nullptr;
    CallLog *events = nullptr;
    QList<qint64> *ids = nullptr;
};

class MessagesModelFixture : public ContainerDatabaseFixture
{
public:
    using Message = LocalMessagesStorageInterface::_Message;
    using MessagePtr = std::shared_ptr<Message>;

    enum Option {
        Default,
        PeerBlocked,
        ModelNotInitialized,
        FaultyWrites,
    };

    explicit MessagesModelFixture(Option option = Default);
    ~MessagesModelFixture();

    QByteArray myHash() const;
    FakeAccountModel &account();
    ContactsModelFixture &contactsFixture();
    QByteArray peerHash() const;

    // A single chat with one member.
    FakeChatInfo::Chat &singleChat(qint64 id, qint64 serverId, const QByteArray &member);
    // A received text message as the service hands it over: sent a second after a fixed time.
    CoreApi::ApiV2::DownloadedMessage incoming(qint64 senderMessageId, const QByteArray &senderHash,
                                               qint64 serverChatId = 0, const QByteArray &text = "hi") const;
    // Stored straight into the storage, past the model; its id.
    qint64 storeIncoming(qint64 chatId, qint64 senderMessageId, const QByteArray &senderHash,
                         const QByteArray &mimeType = "com.zorbel.textmessage");
    MessagePtr readStored(qint64 id);
    // Sender message id, server id and time (seconds after a fixed time) are all `serverMessageId`;
    // incoming ones come from the peer, the others from the user. Its id.
    qint64 storeInChat(qint64 chatId, qint64 serverMessageId,
                       CoreApi::MessageType type = CoreApi::MessageType::Incoming);
    // The user's image message not yet on the server (server id 0), dated `senderMessageId` seconds
    // after a fixed time, uploading; its id.
    qint64 storeSending(qint64 chatId, qint64 senderMessageId);
    // A single chat with the peer holding stored messages of these server ids, the one of
    // `ownServerId` the user's; their ids.
    QList<qint64> timeline(qint64 chatId, qint64 serverIdOfChat, const QList<qint64> &serverIds,
                           qint64 ownServerId = 0);
    // The peer's message of that server id in a single chat, as a page fetch brings it.
    CoreApi::ApiV2::DownloadedMessage fetched(qint64 serverMessageId) const;
    // The ids at these indexes, in that order.
    static QList<qint64> pick(const QList<qint64> &ids, const QList<int> &indexes);
    // A record that was never stored.
    static MessagePtr record(qint64 id, qint64 chatId, qint64 seconds, const QByteArray &mimeType);
    // The container path, once the bytes are written there; missing directories are made.
    QString writeContainerFile(const QString &path, const QByteArray &bytes);
    // The peer's image "cat.jpg" in a single chat with resizes of these file names, smallest
    // first, 100 pixels wide per place in the list; resize i is fetched from
    // "https://files.test/<i>" and is 10 × (i + 1) bytes large.
    CoreApi::ApiV2::DownloadedMessage incomingImage(qint64 senderMessageId, const QStringList &resizeNames) const;
    // The same message as the service hands it over once resize `index` lies at `path`.
    static CoreApi::ApiV2::DownloadedMessage resizeDownloaded(CoreApi::ApiV2::DownloadedMessage image, qint8 index,
                                                              const QString &path);

    std::shared_ptr<LocalMessagesStorage> storage;
    // The pushes the platform left, in a real unencrypted database of their own.
    SqliteFixture unencrypted;
    std::shared_ptr<PushMessagesStorage> pushStorage;
    std::shared_ptr<FakeMessageSendReceiveApi> api;
    std::shared_ptr<FakeChatInfo> chats;
    std::shared_ptr<CoreApi::StateDispatcher> stateDispatcher;
    std::shared_ptr<ContactIdHashConverterInterface> contacts;
    std::shared_ptr<UserMessagesModel> model;
    QList<UserMessagesModelInterface::SeviceMessageData> serviceLines;
    QList<qint64> serviceLineIds;

    // The model taken down with whatever it holds in memory, and a new one made and initialized
    // over the same storages and fakes, as after a restart.
    void restartModel();

private:
    void makeModel();

    std::unique_ptr<MessagesModelContacts> contactsParts_;
    bool faulty_ = false;
};

// The service's content certificate with its key, made by the openssl command line for the test.
class ContentKey
{
public:
    ContentKey();

    bool valid() const { return !certificate.isEmpty(); }
    // The preview's record followed by its signature, as the service sends it.
    QByteArray signedPreview(const CoreApi::MessagePreviewInfo &preview) const;

    QByteArray certificate; // PEM

private:
    QTemporaryDir dir_;
};
