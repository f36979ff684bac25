#include "test_registry.h"

#include "messages_model_fixture.h"

#include <QDataStream>
#include <QtTest>

#include <functional>

// One message's fields through the model's accessors, read from the real storage: the result
// codes of each kind of question, the rules some fields follow, and the one accessor that writes.

namespace {

using Data = LocalMessagesStorageInterface::_MessageData;
using Result = UserMessagesModelInterface::MessagesResult;
using Tweak = std::function<void(Data &, ContentFileInfo &)>;

constexpr qint64 kChat = 5;
const QDateTime kTime = QDateTime::fromMSecsSinceEpoch(1700000100000, Qt::UTC);

// A message of the peer's in chat 5, as the storage keeps it; its id.
qint64 store(MessagesModelFixture &f, const QByteArray &mimeType, const Tweak &tweak = {})
{
    static qint64 senderMessageId = 1;
    Data data;
    data.chatId = kChat;
    data.text = QStringLiteral("text");
    data.dateTime = kTime;
    data.senderHash = f.peerHash();
    data.senderMessageId = senderMessageId++;
    ContentFileInfo content;
    content.fileMimeType = mimeType;
    if (tweak)
        tweak(data, content);
    qint64 id = 0;
    qint64 thumbnailId = 0;
    return f.storage->addNewMessageWithContent(data, content, id, thumbnailId, false) ? id : 0;
}

CoreApi::MessagePreviewInfo preview(bool valid)
{
    CoreApi::MessagePreviewInfo info;
    info.url = QStringLiteral("https://example.org/a");
    info.title = QStringLiteral("A page");
    info.imageUrl = QStringLiteral("https://example.org/a.png");
    info.valid = valid;
    return info;
}

QByteArray newDevicePayload(bool whole)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_4);
    stream << QStringLiteral("Laptop ü").toUtf8();
    if (whole)
        stream << QByteArray("192.0.2.7") << QByteArray("Berlin") << qint64(0x1234567890);
    return payload;
}

} // namespace

using StoreFn = std::function<qint64(MessagesModelFixture &)>;
using AskFn = std::function<int(UserMessagesModel &, qint64)>;
Q_DECLARE_METATYPE(StoreFn)
Q_DECLARE_METATYPE(AskFn)

class TstMessagesModelAccessors : public QObject
{
    Q_OBJECT

private slots:
    void resultCodes_data()
    {
        QTest::addColumn<StoreFn>("storeMessage");
        QTest::addColumn<AskFn>("ask");
        QTest::addColumn<int>("expected");

        const StoreFn missing = [](MessagesModelFixture &) { return qint64(9999); };
        const StoreFn text = [](MessagesModelFixture &f) { return store(f, "com.zorbel.textmessage"); };
        const auto withReply = [](qint64 replyId) {
            return StoreFn([replyId](MessagesModelFixture &f) {
                return store(f, "com.zorbel.textmessage", [&f, replyId](Data &data, ContentFileInfo &) {
                    data.replyMessageId = replyId;
                    data.replyMessageSenderHash = f.peerHash();
                });
            });
        };
        const StoreFn withPreview = [](MessagesModelFixture &f) {
            const qint64 id = store(f, "com.zorbel.textmessagewithpreview");
            f.storage->addMessagePreview(id, preview(true));
            return id;
        };
        const AskFn type = [](UserMessagesModel &m, qint64 id) {
            CoreApi::MessageType out {};
            return int(m.getMessageType(id, out));
        };
        const AskFn info = [](UserMessagesModel &m, qint64 id) {
            CoreApi::MessageInfo out;
            QByteArray mimeType;
            return int(m.getMessageInfo(id, out, mimeType));
        };
        const AskFn contactId = [](UserMessagesModel &m, qint64 id) {
            qint64 out = 0;
            return int(m.getContactMessageContactId(id, out));
        };
        const AskFn replyId = [](UserMessagesModel &m, qint64 id) {
            qint64 out = 0;
            return int(m.getMessageReplyId(id, out));
        };
        const AskFn resizes = [](UserMessagesModel &m, qint64 id) {
            QList<CoreApi::ResizeInfo> out;
            return int(m.getImageMessageResizes(id, out));
        };
        const AskFn newDevice = [](UserMessagesModel &m, qint64 id) {
            CoreApi::MessageNewDeviceInfo out;
            return int(m.getMessageNewDeviceInfo(id, out));
        };
        const AskFn previewInfo = [](UserMessagesModel &m, qint64 id) {
            CoreApi::MessagePreviewInfo out;
            return int(m.getMessagePreviewInfo(id, out));
        };
        const AskFn previewImage = [](UserMessagesModel &m, qint64 id) {
            QByteArray image;
            QString url;
            return int(m.getMessagePreviewImage(id, image, url));
        };
        const AskFn setPreviewImage
            = [](UserMessagesModel &m, qint64 id) { return int(m.setMessagePreviewImage(id, "image")); };

        QTest::newRow("missing message") << missing << type << 1;
        QTest::newRow("missing message's record") << missing << info << 1;
        QTest::newRow("missing message's preview image set") << missing << setPreviewImage << 1;
        QTest::newRow("contact of a text message") << text << contactId << 1;
        QTest::newRow("no reply") << withReply(0) << replyId << 0;
        QTest::newRow("reply to nothing") << withReply(-1) << replyId << 4;
        QTest::newRow("reply to a message never received") << withReply(777) << replyId << 4;
        QTest::newRow("resizes of a text message") << text << resizes << 5;
        QTest::newRow("new device of a text message") << text << newDevice << 5;
        QTest::newRow("preview of a message without one") << text << previewInfo << 5;
        QTest::newRow("preview image of a message without a preview") << text << previewImage << 5;
        QTest::newRow("preview image set without a preview") << text << setPreviewImage << 5;
        QTest::newRow("preview without its image") << withPreview << previewImage << 6;
        QTest::newRow("preview") << withPreview << previewInfo << 0;
    }

    void resultCodes()
    {
        QFETCH(StoreFn, storeMessage);
        QFETCH(AskFn, ask);
        QFETCH(int, expected);
        MessagesModelFixture f;
        const qint64 id = storeMessage(f);
        QVERIFY(id != 0);
        QCOMPARE(ask(*f.model, id), expected);
    }

    void fieldsOfAStoredMessage()
    {
        MessagesModelFixture f;
        const qint64 id = store(f, "com.zorbel.textmessage", [](Data &data, ContentFileInfo &content) {
            data.type = CoreApi::MessageType::Sent;
            data.text = QStringLiteral("see you");
            data.textEntities = R"({"version":1,"entities":[]})";
            data.destructionDateTime = kTime.addDays(1);
            data.contactId = 42;
            data.attributes = 1;
            data.mentioned = true;
            data.senderMessageId = 31337;
            data.serverMessageId = 9001;
            content.thumbnail = "thumb";
        });
        f.storage->updateDeliveryStatus(31337, f.peerHash(), kTime, CoreApi::MessageDeliveryStatus::Delivered);
        UserMessagesModel &m = *f.model;
        CoreApi::MessageType type {};
        QString text;
        QByteArray entities;
        QDateTime time;
        QDateTime destruction;
        qint64 chatId = 0;
        qint64 contactId = 0;
        CoreApi::MessageDeliveryStatus status {};
        CoreApi::MessageContentState state {};
        bool forwarded = false;
        bool mentioned = false;
        QByteArray thumbnail;
        qint64 senderMessageId = 0;
        qint64 serverMessageId = 0;
        int progress = -1;
        QCOMPARE(m.getMessageType(id, type), Result::Done);
        QCOMPARE(type, CoreApi::MessageType::Sent);
        QCOMPARE(m.getMessageText(id, text), Result::Done);
        QCOMPARE(text, QStringLiteral("see you"));
        QCOMPARE(m.getMessageTextEntities(id, entities), Result::Done);
        QCOMPARE(entities, QByteArray(R"({"version":1,"entities":[]})"));
        QCOMPARE(m.getMessageDateTime(id, time), Result::Done);
        QCOMPARE(time, kTime);
        QCOMPARE(m.getMessageDestructionDateTime(id, destruction), Result::Done);
        QCOMPARE(destruction, kTime.addDays(1));
        QCOMPARE(m.getMessageChatId(id, chatId), Result::Done);
        QCOMPARE(chatId, kChat);
        QCOMPARE(m.getMessageContactId(id, contactId), Result::Done);
        QCOMPARE(contactId, qint64(42));
        QCOMPARE(m.getMessageDeliveryStatus(id, status), Result::Done);
        QCOMPARE(status, CoreApi::MessageDeliveryStatus::Delivered);
        QCOMPARE(m.getMessageContentState(id, state), Result::Done);
        QCOMPARE(state, CoreApi::MessageContentState::Absent);
        QCOMPARE(m.getMessageForwardedFlag(id, forwarded), Result::Done);
        QVERIFY(forwarded);
        QCOMPARE(m.getMessageMentionedFlag(id, mentioned), Result::Done);
        QVERIFY(mentioned);
        QCOMPARE(m.getMessageThumbnail(id, thumbnail), Result::Done);
        QCOMPARE(thumbnail, QByteArray("thumb"));
        QCOMPARE(m.getMessageSenderId(id, senderMessageId), Result::Done);
        QCOMPARE(senderMessageId, qint64(31337));
        QCOMPARE(m.getMessageServerId(id, serverMessageId), Result::Done);
        QCOMPARE(serverMessageId, qint64(9001));
        QCOMPARE(m.getMessageFileProgress(id, progress), Result::Done);
        QCOMPARE(progress, 0);
    }

    // The file's own size while it is on the device; what a download would bring otherwise.
    void fileSizeByContentState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<qulonglong>("expected");
        QTest::newRow("uploading") << 0 << qulonglong(100);
        QTest::newRow("available for download") << 1 << qulonglong(250);
        QTest::newRow("downloading") << 2 << qulonglong(250);
        QTest::newRow("available") << 3 << qulonglong(100);
        QTest::newRow("absent") << 4 << qulonglong(250);
        QTest::newRow("canceled") << 5 << qulonglong(250);
        QTest::newRow("download error") << 6 << qulonglong(250);
        QTest::newRow("available for upload") << 7 << qulonglong(100);
    }

    void fileSizeByContentState()
    {
        QFETCH(int, state);
        QFETCH(qulonglong, expected);
        MessagesModelFixture f;
        const qint64 id = store(f, "application/pdf", [](Data &data, ContentFileInfo &content) {
            data.senderMessageId = 500;
            data.encryptedFileSize = 250;
            content.contentFileSize = 100;
            content.contentFileName = QStringLiteral("/.chats/5/a.pdf");
        });
        if (state != 4)
            QVERIFY(f.storage->updateContentState(500, f.peerHash(), kTime, CoreApi::MessageContentState(state)));
        unsigned long long size = 0;
        QCOMPARE(f.model->getMessageContentFileSize(id, size), Result::Done);
        QCOMPARE(qulonglong(size), expected);
        // The record tells the stored size whatever the state.
        CoreApi::MessageInfo info;
        QByteArray mimeType;
        QCOMPARE(f.model->getMessageInfo(id, info, mimeType), Result::Done);
        QCOMPARE(info.contentFileSize, quint64(100));
        QCOMPARE(info.contentState, state);
    }

    // The accessor tells a reply it cannot resolve; the record says 0 for it.
    void replyOfTheAccessorAndOfTheRecord_data()
    {
        QTest::addColumn<qint64>("replyMessageId");
        QTest::addColumn<bool>("repliedStored");
        QTest::addColumn<int>("expectedResult");
        QTest::addColumn<qint64>("infoReplyId");
        QTest::newRow("no reply") << qint64(0) << false << 0 << qint64(0);
        QTest::newRow("reply -1") << qint64(-1) << false << 4 << qint64(-1);
        QTest::newRow("never received") << qint64(777) << false << 4 << qint64(0);
        QTest::newRow("received") << qint64(777) << true << 0 << qint64(-2);
    }

    void replyOfTheAccessorAndOfTheRecord()
    {
        QFETCH(qint64, replyMessageId);
        QFETCH(bool, repliedStored);
        QFETCH(int, expectedResult);
        QFETCH(qint64, infoReplyId);
        MessagesModelFixture f;
        const qint64 replied = repliedStored
            ? store(f, "com.zorbel.textmessage", [](Data &data, ContentFileInfo &) { data.senderMessageId = 777; })
            : 0;
        const qint64 id = store(f, "com.zorbel.textmessage", [&](Data &data, ContentFileInfo &) {
            data.replyMessageId = replyMessageId;
            data.replyMessageSenderHash = f.peerHash();
        });
        qint64 replyId = -5;
        QCOMPARE(int(f.model->getMessageReplyId(id, replyId)), expectedResult);
        if (expectedResult == 0)
            QCOMPARE(replyId, repliedStored ? replied : qint64(0));
        else
            QCOMPARE(replyId, qint64(-5));
        CoreApi::MessageInfo info;
        QByteArray mimeType;
        QCOMPARE(f.model->getMessageInfo(id, info, mimeType), Result::Done);
        QCOMPARE(info.replyId, infoReplyId == -2 ? replied : infoReplyId);
    }

    void recordOfAMessage_data()
    {
        QTest::addColumn<bool>("single");
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<int>("groupOrChannel");
        QTest::newRow("single chat") << true << false << 0;
        QTest::newRow("private chat") << false << true << 0;
        QTest::newRow("group") << false << false << 1;
    }

    void recordOfAMessage()
    {
        QFETCH(bool, single);
        QFETCH(bool, isPrivate);
        QFETCH(int, groupOrChannel);
        MessagesModelFixture f;
        FakeChatInfo::Chat &chat = f.chats->addChat(kChat, 500);
        chat.single = single;
        chat.isPrivate = isPrivate;
        const qint64 id = store(f, "application/pdf", [](Data &data, ContentFileInfo &content) {
            data.contactId = 42;
            data.attributes = 1;
            data.pushFlag2 = true;
            data.mentioned = true;
            data.text = QStringLiteral("the file");
            content.contentFileName = QStringLiteral("/.chats/5/a.pdf");
            content.contentFileSize = 100;
        });
        CoreApi::MessageInfo info;
        QByteArray mimeType;
        QCOMPARE(f.model->getMessageInfo(id, info, mimeType), Result::Done);
        QCOMPARE(info.messageId, id);
        QCOMPARE(info.contactId, qint64(42));
        QCOMPARE(info.chatId, kChat);
        QCOMPARE(info.text, QStringLiteral("the file"));
        QCOMPARE(info.dateTime, kTime);
        QVERIFY(info.forwarded);
        QCOMPARE(info.groupOrChannel, groupOrChannel);
        QCOMPARE(info.type, 0);
        QCOMPARE(info.deliveryStatus, int(CoreApi::MessageDeliveryStatus::Uploading));
        QCOMPARE(info.contentFileName, QStringLiteral("/.chats/5/a.pdf"));
        QVERIFY(info.fromPush);
        QVERIFY(info.pushType2);
        QVERIFY(info.mentioned);
        QCOMPARE(mimeType, QByteArray("application/pdf"));
    }

    // First match wins: removed, a verified preview, a mini bubble, the stored type, text.
    void typeStringPrecedence_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("previewKind"); // 0 none, 1 unverified, 2 verified
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("removed with a preview")
            << QByteArray("com.zorbel.removedmessage") << 2 << QByteArray("com.zorbel.removedmessage");
        QTest::newRow("text with a verified preview")
            << QByteArray("com.zorbel.textmessage") << 2 << QByteArray("com.zorbel.textmessagewithpreview");
        QTest::newRow("with preview, preview unverified")
            << QByteArray("com.zorbel.textmessagewithpreview") << 1 << QByteArray("com.zorbel.textmessage");
        QTest::newRow("with preview, preview missing")
            << QByteArray("com.zorbel.textmessagewithpreview") << 0 << QByteArray("com.zorbel.textmessage");
        QTest::newRow("an image") << QByteArray("com.zorbel.imagemessage") << 0
                                  << QByteArray("com.zorbel.imagemessage");
        QTest::newRow("no type") << QByteArray() << 0 << QByteArray("com.zorbel.textmessage");
    }

    void typeStringPrecedence()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, previewKind);
        QFETCH(QByteArray, expected);
        MessagesModelFixture f;
        const qint64 id = store(f, stored);
        if (previewKind != 0)
            QVERIFY(f.storage->addMessagePreview(id, preview(previewKind == 2)));
        QByteArray mimeType;
        QCOMPARE(f.model->getMessageMimeType(id, mimeType), Result::Done);
        QCOMPARE(mimeType, expected);
        CoreApi::MessageInfo info;
        QByteArray infoType;
        QCOMPARE(f.model->getMessageInfo(id, info, infoType), Result::Done);
        QCOMPARE(infoType, expected);
    }

    void editedFlag_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("expected");
        QTest::newRow("text") << QByteArray("com.zorbel.textmessage") << true;
        QTest::newRow("removed") << QByteArray("com.zorbel.removedmessage") << false;
    }

    void editedFlag()
    {
        QFETCH(QByteArray, type);
        QFETCH(bool, expected);
        MessagesModelFixture f;
        const qint64 id = store(f, type, [](Data &data, ContentFileInfo &) { data.senderMessageId = 600; });
        QVERIFY(f.storage->updateEdited(600, f.peerHash(), kTime.addSecs(60), true));
        bool edited = !expected;
        QDateTime editedTime;
        QCOMPARE(f.model->getMessageEditedFlag(id, edited), Result::Done);
        QCOMPARE(edited, expected);
        QCOMPARE(f.model->getMessageEditedDateTime(id, editedTime), Result::Done);
        QCOMPARE(editedTime, kTime.addSecs(60));
    }

    // Only a whole login hash names a contact; anything else names none and adds none.
    void contactOfAContactMessage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        const QByteArray stranger = QByteArray(32, '\x5a');
        QTest::newRow("known contact") << QString() << 0;
        QTest::newRow("someone new") << QString::fromLatin1(stranger.toHex()) << 0;
        QTest::newRow("cut hash") << QString::fromLatin1(stranger.left(20).toHex()) << 1;
        QTest::newRow("not hexadecimal") << QStringLiteral("a contact") << 1;
    }

    void contactOfAContactMessage()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        MessagesModelFixture f;
        const QString hex = text.isEmpty() ? QString::fromLatin1(f.peerHash().toHex()) : text;
        const QByteArray hash = QByteArray::fromHex(hex.toUtf8());
        const bool knownBefore = f.contacts->getIdAndName(hash).first != 0;
        const qint64 id
            = store(f, "com.zorbel.contactmessage", [&](Data &data, ContentFileInfo &) { data.text = hex; });
        qint64 contactId = -1;
        QCOMPARE(int(f.model->getContactMessageContactId(id, contactId)), expected);
        const qint64 owner = f.contacts->getIdAndName(hash).first;
        if (expected == 0) {
            QVERIFY(owner != 0);
            QCOMPARE(contactId, owner);
        } else {
            QCOMPARE(contactId, qint64(-1));
            QCOMPARE(owner != 0, knownBefore);
        }
    }

    void resizesAreAppended()
    {
        MessagesModelFixture f;
        const qint64 id = store(f, "com.zorbel.imagemessage", [](Data &, ContentFileInfo &content) {
            for (int i = 1; i <= 2; ++i) {
                ResizeInfoInternal resize;
                resize.width = 100 * i;
                resize.height = 50 * i;
                resize.format = qint8(i - 1);
                resize.path = QStringLiteral("/.chats/5/.resizes/r%1").arg(i);
                resize.state = i;
                resize.downloadUrl = "https://files.example.org/r";
                resize.downloadSize = 1000 * i;
                resize.fileSize = 10 * i;
                content.resizes.append(resize);
            }
        });
        QList<CoreApi::ResizeInfo> resizes {CoreApi::ResizeInfo()};
        QCOMPARE(f.model->getImageMessageResizes(id, resizes), Result::Done);
        QCOMPARE(resizes.size(), 3);
        for (int i = 1; i <= 2; ++i) {
            const CoreApi::ResizeInfo &resize = resizes.at(i);
            QCOMPARE(resize.width, 100 * i);
            QCOMPARE(resize.height, 50 * i);
            QCOMPARE(resize.format, i - 1);
            QCOMPARE(resize.path, QStringLiteral("/.chats/5/.resizes/r%1").arg(i));
            QCOMPARE(resize.state, i);
            QCOMPARE(resize.fileSize, qint64(10 * i));
            QCOMPARE(resize.downloadSize, qint64(1000 * i));
        }
    }

    void previewImageSetThenRead()
    {
        MessagesModelFixture f;
        const qint64 id = store(f, "com.zorbel.textmessagewithpreview");
        QVERIFY(f.storage->addMessagePreview(id, preview(true)));
        QByteArray image;
        QString url;
        QCOMPARE(f.model->getMessagePreviewImage(id, image, url), Result::NoPreviewImage);
        QCOMPARE(url, QStringLiteral("https://example.org/a.png"));
        QVERIFY(image.isEmpty());

        QCOMPARE(f.model->setMessagePreviewImage(id, "full image"), Result::Done);
        url.clear();
        QCOMPARE(f.model->getMessagePreviewImage(id, image, url), Result::Done);
        QCOMPARE(image, QByteArray("full image"));
        QCOMPARE(url, QStringLiteral("https://example.org/a.png"));
        const auto stored = f.readStored(id);
        QVERIFY(stored && stored->previewFullImage);
        QCOMPARE(*stored->previewFullImage, QByteArray("full image"));
    }

    // The stored line of a new device keeps the service message's payload in Base64.
    void newDeviceFromItsStoredPayload_data()
    {
        QTest::addColumn<bool>("whole");
        QTest::newRow("whole payload") << true;
        QTest::newRow("short payload") << false;
    }

    void newDeviceFromItsStoredPayload()
    {
        QFETCH(bool, whole);
        MessagesModelFixture f;
        const qint64 id = store(f, "com.zorbel.service.newdeviceauthorized", [whole](Data &data, ContentFileInfo &) {
            data.text = QString::fromLatin1(newDevicePayload(whole).toBase64());
        });
        CoreApi::MessageNewDeviceInfo info;
        info.ipAddress = QStringLiteral("left over");
        info.deviceHash = 1;
        QCOMPARE(f.model->getMessageNewDeviceInfo(id, info), Result::Done);
        QCOMPARE(info.deviceName, QStringLiteral("Laptop ü"));
        QCOMPARE(info.ipAddress, whole ? QStringLiteral("192.0.2.7") : QString());
        QCOMPARE(info.details, whole ? QStringLiteral("Berlin") : QString());
        QCOMPARE(info.deviceHash, whole ? qint64(0x1234567890) : qint64(0));
    }
};

ZORBEL_TEST(TstMessagesModelAccessors)

#include "tst_messages_model_accessors.moc"
