/*
 * Assembles a messages model over real storages and fake services, and makes the messages, chats
 * and files that tests feed it. The constructor brings up storages, contacts and fakes before the
 * model that uses them, and the destructor takes them down in the reverse direction, model first.
 * Data reaches a test by two roads: the store helpers write rows straight into the storage, while
 * the incoming ones only build what the service would deliver. Ids double as seconds after one
 * fixed time, so a larger id is also a later message. ContentKey stands apart and signs previews
 * by running openssl.
 */
#include "messages_model_fixture.h"

#include "contacts_model_fixture.h"
#include "container_files.h"
#include "fault_vfs.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// A fixed start instead of the current time keeps dates repeatable: message 102 is dated one
// second after message 101 on every run.
const QDateTime kBase = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);

} // namespace

// The real contacts model, on its own container: the user "me" and the peer "peer", both
// registered, the user's own contact id set on the account.
struct MessagesModelContacts
{
    explicit MessagesModelContacts(bool peerBlocked)
    {
        StoredFlags flags;
        flags.blocked = peerBlocked;
        const qint64 me = fixture.store({{QStringLiteral("me"), Login, true}}, QStringLiteral("Me"));
        fixture.store({{QStringLiteral("peer"), Login, true}}, QStringLiteral("Peer"), flags);
        // The account learns its own contact id before initialize() below, so the contacts model
        // starts with the user already known.
        fixture.account->selfContactId = me;
        // Evaluated left to right: initialize() is not run when the fixture is not ready or the
        // user was not stored (id 0).
        ready = fixture.isReady() && me != 0 && fixture.initialize();
    }

    ContactsModelFixture fixture;
    bool ready = false;
};

namespace {

// Gives the base fixture a callback that takes the database path, or an empty function for the
// other options. The path is known only inside the base fixture, which is why the target cannot be
// set from here directly.
std::function<void(const QString &)> faultTarget(MessagesModelFixture::Option option)
{
    if (option != MessagesModelFixture::FaultyWrites)
        return nullptr;
    return [](const QString &path) {
        const QFileInfo file(path);
        faultvfs::reset();
        // Only the directory is resolved, then the file name is added: Qt's canonical path of a
        // file is empty while that file does not exist.
        faultvfs::setTarget(QDir(file.absolutePath()).canonicalPath().toStdString() + '/'
                            + file.fileName().toStdString());
    };
}

} // namespace

// The base fixture comes first because the storage needs its database and container. Among the
// members, unencrypted is declared before pushStorage and is therefore ready when its database is
// handed over; keep that order in the header.
MessagesModelFixture::MessagesModelFixture(Option option)
    : ContainerDatabaseFixture(faultTarget(option))
    , storage(std::make_shared<LocalMessagesStorage>(nullptr, database(), container(), nullptr))
    , pushStorage(std::make_shared<PushMessagesStorage>(nullptr, unencrypted.database()))
    , api(std::make_shared<FakeMessageSendReceiveApi>())
    , chats(std::make_shared<FakeChatInfo>())
    , stateDispatcher(std::make_shared<CoreApi::StateDispatcher>(nullptr))
    , contactsParts_(std::make_unique<MessagesModelContacts>(option == PeerBlocked))
{
    // Has to precede makeModel(), which passes this pointer on to the model.
    contacts = contactsParts_->fixture.modelPointer();
    storage->initialize();
    pushStorage->initialize();
    api->initialize();
    stateDispatcher->initialize();
    makeModel();
    faulty_ = option == FaultyWrites;
    if (option != ModelNotInitialized)
        model->initialize();
}

// Used by the constructor and by restartModel(), so whatever a new model must be wired to belongs
// here. It does not initialize the model; the callers decide on that.
void MessagesModelFixture::makeModel()
{
    // The lambda below captures this copy, so it shares ownership of the fake and does not depend
    // on the fixture's own pointer.
    const std::shared_ptr<FakeChatInfo> chatInfo = chats;
    const auto recording = std::make_shared<ServiceLineRecordingModel>(
        nullptr, api, storage, pushStorage, contacts, container(), contactsParts_->fixture.account, stateDispatcher,
        LazyPtr<ChatInfoInterface>([chatInfo] { return std::static_pointer_cast<ChatInfoInterface>(chatInfo); }),
        nullptr);
    // Set through the derived type, since the model member is a base pointer without these fields.
    // They point into the fixture and the fake, so records from before a restart stay and new ones
    // are added behind them.
    recording->lines = &serviceLines;
    recording->events = &chats->events;
    recording->ids = &serviceLineIds;
    model = recording;
    model->setObjectName(QStringLiteral("messages"));
    chats->listenTo(model.get());
    model->setPackInterval(0);
    model->setRetryInterval(0);
}

// The old model is shut down and released before the new one is made, so the two never work on the
// same storage together. It also initializes a model made with ModelNotInitialized.
void MessagesModelFixture::restartModel()
{
    model->deinitialize();
    model.reset();
    makeModel();
    model->initialize();
}

QByteArray MessagesModelFixture::myHash() const
{
    return hashOf(QStringLiteral("me"));
}

FakeAccountModel &MessagesModelFixture::account()
{
    return *contactsParts_->fixture.account;
}

ContactsModelFixture &MessagesModelFixture::contactsFixture()
{
    return contactsParts_->fixture;
}

// The line and the event are recorded before the base call, so they come ahead of whatever that
// call logs. The id is known only afterwards, and it is added whatever its value. A null pointer
// switches its record off.
qint64 ServiceLineRecordingModel::addChatServiceMessage(const SeviceMessageData &data)
{
    if (lines)
        lines->append(data);
    if (events)
        events->record("addChatServiceMessage", {data.chatId, data.payload, data.mimeType}, true);
    const qint64 id = UserMessagesModel::addChatServiceMessage(data);
    if (ids)
        ids->append(id);
    return id;
}

QByteArray MessagesModelFixture::peerHash() const
{
    return hashOf(QStringLiteral("peer"));
}

MessagesModelFixture::~MessagesModelFixture()
{
    // The fault layer is cleared first, so the writes made while closing down are not failed on
    // purpose.
    if (faulty_) {
        faultvfs::reset();
        faultvfs::setTarget({});
    }
    if (model && model->isInitialized())
        model->deinitialize();
    model.reset();
    stateDispatcher->deinitialize();
    api->deinitialize();
    // The shared pointer goes before the fixture that handed it out. The storages follow once the
    // model and contacts are gone, while the base fixture still holds the database.
    contacts.reset();
    contactsParts_.reset();
    if (storage && storage->isInitialized())
        storage->deinitialize();
    storage.reset();
    if (pushStorage->isInitialized())
        pushStorage->deinitialize();
    pushStorage.reset();
}

FakeChatInfo::Chat &MessagesModelFixture::singleChat(qint64 id, qint64 serverId, const QByteArray &member)
{
    FakeChatInfo::Chat &chat = chats->addChat(id, serverId);
    chat.single = true;
    chat.members = {member};
    return chat;
}

CoreApi::ApiV2::DownloadedMessage MessagesModelFixture::incoming(qint64 senderMessageId, const QByteArray &senderHash,
                                                                 qint64 serverChatId, const QByteArray &text) const
{
    CoreApi::ApiV2::DownloadedMessage message;
    message.mimeType = "com.zorbel.textmessage";
    // The content carries a terminating zero byte: "hi" travels as three bytes.
    message.content = text + '\0';
    message.senderHash = senderHash;
    message.senderMessageId = senderMessageId;
    message.metaSenderMessageId = senderMessageId;
    message.chatId = serverChatId;
    message.metaChatId = serverChatId;
    // In milliseconds: sender message id 7 gives 1700000007000.
    message.downloadId = kBase.addSecs(senderMessageId).toMSecsSinceEpoch();
    // The offset keeps server ids apart from small sender ids, so mixing them up shows: 7 becomes
    // 10007. fetched() overrides it.
    message.serverMessageId = 10000 + senderMessageId;
    message.serverMessageIdOnServer = 10000 + senderMessageId;
    message.receivers = {myHash()};
    message.receiversCopy = {myHash()};
    // No resize is meant here; resizeDownloaded() puts a real index in its place.
    message.resizeNumber = -1;
    return message;
}

qint64 MessagesModelFixture::storeIncoming(qint64 chatId, qint64 senderMessageId, const QByteArray &senderHash,
                                           const QByteArray &mimeType)
{
    LocalMessagesStorageInterface::_MessageData data;
    data.chatId = chatId;
    data.text = QStringLiteral("stored");
    data.dateTime = kBase.addSecs(senderMessageId);
    data.senderHash = senderHash;
    data.senderMessageId = senderMessageId;
    qint64 id = 0;
    // Text goes in without a content record, any other type with one holding just the MIME type.
    // Either way a failed store answers 0.
    if (mimeType == "com.zorbel.textmessage")
        return storage->addNewMessage(data, id, false) ? id : 0;
    ContentFileInfo content;
    content.fileMimeType = mimeType;
    qint64 thumbnailId = 0;
    return storage->addNewMessageWithContent(data, content, id, thumbnailId, false) ? id : 0;
}

qint64 MessagesModelFixture::storeInChat(qint64 chatId, qint64 serverMessageId, CoreApi::MessageType type)
{
    // A service line is received too: the peer's doing.
    const bool incoming = type == CoreApi::MessageType::Incoming || type == CoreApi::MessageType::Service;
    LocalMessagesStorageInterface::_MessageData data;
    data.chatId = chatId;
    data.type = type;
    data.text = QStringLiteral("message %1").arg(serverMessageId);
    data.dateTime = kBase.addSecs(serverMessageId);
    data.senderHash = incoming ? peerHash() : myHash();
    // Looked up from the hash chosen above, so the contact id and the hash name the same person.
    data.contactId = contacts->getId(data.senderHash);
    data.senderMessageId = serverMessageId;
    data.serverMessageId = serverMessageId;
    qint64 id = 0;
    return storage->addNewMessage(data, id, false) ? id : 0;
}

// pick({11, 12, 13}, {2, 0}) gives {13, 11}. A repeated index repeats its id, and each index must
// lie within the list, as at() requires.
QList<qint64> MessagesModelFixture::pick(const QList<qint64> &ids, const QList<int> &indexes)
{
    QList<qint64> picked;
    for (const int index : indexes)
        picked.append(ids.at(index));
    return picked;
}

qint64 MessagesModelFixture::storeSending(qint64 chatId, qint64 senderMessageId)
{
    LocalMessagesStorageInterface::_MessageData data;
    data.chatId = chatId;
    data.type = CoreApi::MessageType::Sent;
    data.text = QStringLiteral("sending");
    data.dateTime = kBase.addSecs(senderMessageId);
    data.senderHash = myHash();
    data.contactId = contacts->getId(data.senderHash);
    data.senderMessageId = senderMessageId;
    data.serverMessageId = 0;
    ContentFileInfo content;
    content.fileMimeType = "com.zorbel.imagemessage";
    qint64 id = 0;
    qint64 thumbnailId = 0;
    // The row must exist before its two states can be updated by sender message id and hash. The
    // chain stops at the first failure and answers 0; a row already stored by then is not removed
    // here.
    if (!storage->addNewMessageWithContent(data, content, id, thumbnailId, false)
        || !storage->updateDeliveryStatus(senderMessageId, myHash(), kBase, CoreApi::MessageDeliveryStatus::Uploading)
        || !storage->updateContentState(senderMessageId, myHash(), kBase, CoreApi::MessageContentState::Uploading))
        return 0;
    return id;
}

// With server ids {101, 102} and ownServerId 102, message 101 is the peer's and 102 the user's.
// The default 0 matches none as long as real ids are not 0. A failed store leaves a 0 in its
// place, so the result lines up with serverIds for pick().
QList<qint64> MessagesModelFixture::timeline(qint64 chatId, qint64 serverIdOfChat, const QList<qint64> &serverIds,
                                             qint64 ownServerId)
{
    singleChat(chatId, serverIdOfChat, peerHash());
    QList<qint64> ids;
    for (const qint64 serverId : serverIds)
        ids.append(storeInChat(chatId, serverId,
                               serverId == ownServerId ? CoreApi::MessageType::Sent : CoreApi::MessageType::Incoming));
    return ids;
}

CoreApi::ApiV2::DownloadedMessage MessagesModelFixture::fetched(qint64 serverMessageId) const
{
    // Sender, sender message id and time equal those of the row storeInChat() makes for the same
    // number; with the server ids replaced below, 101 stays 101 instead of 10101. The text
    // differs.
    CoreApi::ApiV2::DownloadedMessage message = incoming(serverMessageId, peerHash());
    message.serverMessageId = serverMessageId;
    message.serverMessageIdOnServer = serverMessageId;
    return message;
}

MessagesModelFixture::MessagePtr MessagesModelFixture::readStored(qint64 id)
{
    MessagePtr message;
    return storage->getChatMessage(id, message) ? message : nullptr;
}

// The time is separate from the id, so records can be dated in another order than their ids. The
// sender is a plain literal, not one of the two contacts' hashes.
MessagesModelFixture::MessagePtr MessagesModelFixture::record(qint64 id, qint64 chatId, qint64 seconds,
                                                              const QByteArray &mimeType)
{
    auto message = std::make_shared<Message>();
    message->id = id;
    message->chatId = chatId;
    message->senderMessageId = id;
    message->senderHash = "sender";
    message->dateTime = kBase.addSecs(seconds);
    message->content.fileMimeType = mimeType;
    return message;
}

QString MessagesModelFixture::writeContainerFile(const QString &path, const QByteArray &bytes)
{
    // Every directory on the way, as the chats' own directories are made.
    const QStringList parts = QFileInfo(path).path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Grows one level per turn: for "/a/b/c.bin" it is "/a", then "/a/b". A file directly under
    // the root needs no turn.
    QString directory;
    for (const QString &part : parts) {
        directory += QLatin1Char('/') + part;
        if (!container()->pathExist(directory))
            container()->createDirectory(directory);
    }
    // The leading :: picks the free function; without it the name would find this method, which
    // takes other arguments.
    return ::writeContainerFile(*container(), path, bytes) ? path : QString();
}

CoreApi::ApiV2::DownloadedMessage MessagesModelFixture::incomingImage(qint64 senderMessageId,
                                                                      const QStringList &resizeNames) const
{
    CoreApi::ApiV2::DownloadedMessage message = incoming(senderMessageId, peerHash());
    message.mimeType = "com.zorbel.imagemessage";
    message.fileName = "cat.jpg";
    QList<ResizeInfoInternal> resizes;
    for (int i = 0; i < resizeNames.size(); ++i) {
        ResizeInfoInternal resize;
        resize.width = 100 * (i + 1);
        resize.height = 50 * (i + 1);
        resize.format = 1;
        resize.path = resizeNames.at(i);
        resizes.append(resize);
        // Appended in the same turn as its resize, so place i in files and place i in the encoded
        // resizes belong together. The second one is 200 by 100 pixels and 20 bytes large.
        message.files.append({"https://files.test/" + QByteArray::number(i), 10 * (i + 1)});
    }
    // Replaces the text that incoming() put there; the resize list is encoded first and then
    // embedded in the message data.
    message.content = messagedata::encode(QString(), QByteArray(), 0, QByteArray(),
                                          messagedata::encodeResizes(QStringLiteral("cat.jpg"), resizes));
    return message;
}

// The message is taken by value, so one image can be passed again for the next index without
// carrying over the last path.
CoreApi::ApiV2::DownloadedMessage MessagesModelFixture::resizeDownloaded(CoreApi::ApiV2::DownloadedMessage image,
                                                                         qint8 index, const QString &path)
{
    image.complete = true;
    image.resizeNumber = index;
    image.filePath = path;
    return image;
}

ContentKey::ContentKey()
{
    QProcess openssl;
    // The key stays in this temporary directory, where signedPreview() finds it by the same
    // relative name. It is written without a passphrase (-nodes), so openssl never stops to ask
    // for one.
    openssl.setWorkingDirectory(dir_.path());
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), QStringLiteral("key.pem"), QStringLiteral("-out"),
                   QStringLiteral("cert.pem"), QStringLiteral("-subj"), QStringLiteral("/CN=content"),
                   QStringLiteral("-days"), QStringLiteral("2")});
    // Also true when openssl could not be started. The certificate then stays empty and valid()
    // answers false.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return;
    QFile file(dir_.filePath(QStringLiteral("cert.pem")));
    if (file.open(QIODevice::ReadOnly))
        certificate = file.readAll();
}

QByteArray ContentKey::signedPreview(const CoreApi::MessagePreviewInfo &preview) const
{
    QByteArray record;
    {
        QDataStream stream(&record, QIODevice::WriteOnly);
        // Pinned so the bytes do not change with the Qt version the tests are built with; the
        // stream that adds the signature below uses the same one.
        stream.setVersion(QDataStream::Qt_5_4);
        CoreApi::MessagePreviewInfo unsigned_ = preview;
        // A null array is streamed as a bare four-byte length marker without data, which is
        // exactly what the chop below removes.
        unsigned_.sign = QByteArray();
        stream << unsigned_;
    }
    // The record proper ends before its (null) signature slot.
    record.chop(4);
    QFile data(dir_.filePath(QStringLiteral("preview.bin")));
    if (!data.open(QIODevice::WriteOnly) || data.write(record) != record.size())
        return QByteArray();
    // Closing flushes the bytes to disk before openssl, a separate process, reads them.
    data.close();
    QProcess openssl;
    openssl.setWorkingDirectory(dir_.path());
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-sign"),
                   QStringLiteral("key.pem"), QStringLiteral("-out"), QStringLiteral("preview.sig"),
                   QStringLiteral("preview.bin")});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return QByteArray();
    QFile signatureFile(dir_.filePath(QStringLiteral("preview.sig")));
    if (!signatureFile.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray result = record;
    QDataStream stream(&result, QIODevice::Append);
    stream.setVersion(QDataStream::Qt_5_4);
    // Streamed, not just appended: a four-byte length comes first, so a 70-byte signature adds 74
    // bytes and fills the slot that was cut off.
    stream << signatureFile.readAll();
    return result;
}
