/*
 * Feeds the API the V4 and V6 answers about modified chats by emitting the connection's signals by
 * hand, then checks what each answer causes. The effects show in four places: the modified-chats
 * callback, the last-message callback, the error reports, and the download queue with its block
 * files on disk. Builders at the top make chats, messages and bodies around one fixed sent time,
 * so expected ids and times can be worked out from it. A test sets up its own fixture, which must
 * be initialized before an answer is emitted, and creates its signal spies before the emit they
 * observe. The last test calls the file list reader directly, without a fixture.
 */
#include "chat_state_fixture.h"
#include "test_registry.h"

#include "core/api/messages/modified_chats_files.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <ctime>

using namespace CoreApi::ApiV2;
using ApiResult = MessageSendReceiverApiInterface::ChatMessagesApiResult;
using Api = MessageSendReceiverApiInterface;
using Files = QList<QPair<QByteArray, qint64>>;

namespace {

// A non-zero result of an answer; the tests expect it to arrive as ConnectionError with an empty
// chat list.
constexpr quint64 kChatStateModifiedNotSignedIn = 0x4000001000000011ULL;
// Expected download ids derive from this value: V4 gives 1700000000000 * 1000, V6 gives
// 1700000000000 itself.
constexpr qint64 kSent = 1700000000000; // milliseconds since the epoch
// An encrypted body begins with these 32 bytes, and the queued item must give them back as its
// header hash.
const QByteArray kHeaderHash(32, 'H');
const QByteArray kServiceId = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";

// Built in UTC so that expected times do not shift with the zone that a test sets for the process.
QDateTime fromMs(qint64 milliseconds)
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

// The process's time zone for one test; the previous one comes back at its end.
class TimeZoneScope
{
public:
    // Reads the old value before the constructor body overwrites it; the destructor depends on
    // this order.
    explicit TimeZoneScope(const QByteArray &zone) : saved_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // Makes the C library read TZ again, as changing the variable alone need not affect local
        // time conversions.
        tzset();
    }
    ~TimeZoneScope()
    {
        // qgetenv gives a null array when the variable did not exist. Writing that back would
        // leave TZ set but empty, which is a different state, so it is removed instead.
        if (saved_.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", saved_);
        tzset();
    }
    // A copy would restore the zone a second time, possibly in the middle of another test.
    TimeZoneScope(const TimeZoneScope &) = delete;
    TimeZoneScope &operator=(const TimeZoneScope &) = delete;

private:
    const QByteArray saved_;
};

// A message body in clear, as a chat that is not secret carries it.
QByteArray clearBody(const QByteArray &content, const QByteArray &mimeType = "text/plain")
{
    // Goes through the same writer as an inline upload, so the body has the layout the API parses,
    // with the mime type telling ordinary text from a service message.
    PendingUpload upload;
    upload.attributes.content = content;
    upload.attributes.mimeType = mimeType;
    return writeInlineMessage(upload);
}

// Gives 72 bytes: the 32-byte header hash and 40 filler bytes. Different fillers let a test tell
// which message a block file came from.
QByteArray encryptedBody(char filler)
{
    return kHeaderHash + QByteArray(40, filler);
}

// Reads block file 1 of a queued item as hex. A file that cannot be opened gives an empty string,
// so comparing with a real body's hex fails instead of passing unnoticed.
QString blockText(const FileForDeviceExInternal2 &item)
{
    QFile block(item.blockDir + QStringLiteral("/1"));
    return block.open(QIODevice::ReadOnly) ? QString::fromLatin1(block.readAll().toHex()) : QString();
}

// Sender fields are computed from the message id so that results can be traced back to their
// message: id 103 gives sender message id 13 and sender hash "sender-103".
Messenger::SerializedChatMessageData_v2 lastMessage(qint64 messageId, const QByteArray &body, bool encrypted)
{
    Messenger::SerializedChatMessageData_v2 message;
    message.messageId = messageId;
    message.senderMessageId = messageId - 90;
    message.senderId = "sender-" + QByteArray::number(messageId);
    message.created = kSent;
    message.message = body;
    message.encrypted = encrypted;
    return message;
}

// Leaves the last messages and the last service message id unset. The change time is 500 ms after
// the messages' sent time, so a test notices if one is used for the other.
Messenger::ChatUserInfoData chatV4(qint64 chatId)
{
    Messenger::ChatUserInfoData chat;
    chat.chatId = chatId;
    chat.changed = kSent + 500;
    chat.unreadMessageCount = 4;
    chat.firstMessageId = 1;
    chat.firstServiceMessageId = Messenger::Uuid(kServiceId);
    chat.lastReadMessageId = 100;
    chat.maxReadMessageId = 102;
    chat.muted = true;
    return chat;
}

// The plainly numbered fields come out in the report under other names: value1 as last read id,
// count1 as unread count, value2 as first message id, data1 and data2 as first and last service
// message id, count2 and ids as unread mentions. The last message time also becomes the chat's
// change time.
ModifiedChatsInfoV6Item itemV6(qint64 chatId)
{
    ModifiedChatsInfoV6Item item;
    item.chatId = chatId;
    item.value1 = 100;
    item.count1 = 4;
    item.value2 = 1;
    // The explicit length keeps the bytes behind the zero byte, which must not reach the report.
    // This text is UTF-8, with two bytes for the accented letter, while data2 is Latin-1 with one;
    // v6Items expects both to be decoded correctly.
    item.data1 = QByteArray("premi\xc3\xa8re\0junk", 14);
    item.data2 = QByteArray("derni\xe8re\0junk", 13);
    item.lastMessageTime = fromMs(kSent);
    item.lastMessageSenderHash = "bob";
    item.lastMessageSenderMessageId = 13;
    item.count2 = 2;
    item.ids = {5, 6};
    return item;
}

// Works on its own copy of the item, so one base item can serve several rows.
ModifiedChatsInfoV6Item withLastMessage(ModifiedChatsInfoV6Item item, qint64 id, const QByteArray &data, bool encrypted,
                                        const QByteArray &files = {})
{
    item.lastMessageId = id;
    item.lastMessageData = data;
    // Going by the results, true marks an encrypted body that is to be queued, and false a clear
    // one that is parsed at once.
    item.lastMessageInline = encrypted;
    item.lastMessageFiles = files;
    return item;
}

// Chat 42's encrypted last message 101, queued for its header and decryption.
void checkLastMessageItem(const FileForDeviceExInternal2 &item, const QString &downloadsPath, qint64 downloadId,
                          const QByteArray &senderHash, qint64 senderMessageId)
{
    // A failing QCOMPARE returns from this helper only, so a caller has to test
    // QTest::currentTestFailed() before it goes on.
    QCOMPARE(item.downloadId, downloadId);
    QCOMPARE(item.blockDir, downloadsPath + QStringLiteral("/") + QString::number(downloadId));
    QCOMPARE(item.chatId, 42);
    QCOMPARE(item.serverMessageId, 101);
    QCOMPARE(item.headerHash, kHeaderHash);
    QCOMPARE(item.origin, 3u);
    QCOMPARE(item.senderHash, senderHash);
    QCOMPARE(item.senderMessageId, senderMessageId);
    // The block file holds the whole 72-byte body, header hash included, although the hash is also
    // kept in its own field.
    QCOMPARE(blockText(item), QString::fromLatin1(encryptedBody('e').toHex()));
}

// Takes the chat list from the latest emission. With no emission it returns an empty list, so a
// missing signal shows up as a wrong size and not as an access out of range.
QList<ChatChangesInfo> modifiedChats(const QSignalSpy &spy)
{
    return spy.isEmpty() ? QList<ChatChangesInfo>() : spy.last().at(1).value<QList<ChatChangesInfo>>();
}

} // namespace

// Qt Test runs the private slots; a slot whose name ends in _data fills the table for the slot of
// the same name, which then runs once per row with a fresh fixture.
class TstSendReceiveChatStateModified : public QObject
{
    Q_OBJECT

private slots:
    // Puts four last messages into one chat, each with its own outcome: 101 is encrypted and
    // queued, 103 is clear and handed on, 105 is a service message and skipped, 107 is empty and
    // reported as an error.
    void v4ChatWithEveryKindOfLastMessage()
    {
        ChatStateFixture f;
        QVERIFY(f.initialize());
        QSignalSpy modified(f.api.get(), &Api::callbackModifiedChatsInfo);
        QSignalSpy lastMessages(f.api.get(), &Api::callbackLastMessageReceivedNotify);

        auto chat = chatV4(42);
        // In a V4 answer a negative counter is shown as 0 and also reported; the report must quote
        // the raw -3.
        chat.unreadMessageCount = -3;
        auto encrypted = lastMessage(101, encryptedBody('e'), true);
        encrypted.fileList = QList<Messenger::FileData_v1>();
        Messenger::FileData_v1 file;
        // The 29 bytes are a 27-character address, a zero byte and one more byte. The download
        // address must stop at the zero byte, while the stored file list keeps all 29.
        file.url = QByteArray("https://files.example.org/1\0x", 29);
        file.size = 10;
        encrypted.fileList->append(file);
        file.url = "https://files.example.org/2";
        file.size = 20;
        encrypted.fileList->append(file);
        auto empty = lastMessage(107, QByteArray(), true);
        // Differs from the common sent time so that the report text can be seen to quote this
        // message's own timestamp.
        empty.created = 5;
        chat.lastMessages = QList<Messenger::SerializedChatMessageData_v2> {
            encrypted, lastMessage(103, clearBody("hello"), false),
            lastMessage(105, clearBody("joined", "com.zorbel.service.user.joined"), false), empty};
        // The checks follow without running the event loop, so the whole answer has to be handled
        // before this emit returns.
        emit f.connection->callbackGetModifiedChatsInfoV4Result(1, 0, QList<Messenger::ChatUserInfoData> {chat});

        QCOMPARE(modified.size(), 1);
        QCOMPARE(modified.at(0).at(0).value<ApiResult>(), ApiResult::Success);
        const auto infos = modifiedChats(modified);
        QCOMPARE(infos.size(), 1);
        const ChatChangesInfo &info = infos.at(0);
        QCOMPARE(info.chatId, 42);
        QCOMPARE(info.unreadMessageCount, 0);
        QCOMPARE(info.lastReadMessageId, 100);
        QCOMPARE(info.maxReadMessageId, 102);
        QCOMPARE(info.firstMessageId, 1);
        QCOMPARE(info.firstServiceMessageId, QString::fromLatin1(kServiceId));
        // The builder never sets this id, so this is how a default one reads as text. It has a 1
        // in the third group, so comparing with all zeros would fail.
        QCOMPARE(info.lastServiceMessageId, QStringLiteral("00000000-0000-1000-0000-000000000000"));
        QCOMPARE(info.changed, fromMs(kSent + 500));
        QVERIFY(info.muted);
        // The highest message that was handled names the last sender; the skipped service
        // message (105) and the empty one (107) do not.
        QCOMPARE(info.lastMessageSenderMessageId, 13);
        QCOMPARE(info.lastMessageSenderHash, QByteArray("sender-103"));

        // Of the four messages, only the clear text one is handed on.
        QCOMPARE(lastMessages.size(), 1);
        QCOMPARE(lastMessages.at(0).at(0).toULongLong(), 103u);
        const auto message = lastMessages.at(0).at(1).value<DownloadedMessage>();
        QCOMPARE(message.content, QByteArray("hello"));
        QCOMPARE(message.chatId, 42);
        QCOMPARE(message.serverMessageId, 103);

        const auto reports = f.reports->callsNamed(QStringLiteral("reportDownloadError"));
        // The order matters to the checks below: the empty message is reported first and the
        // negative counter second.
        QCOMPARE(reports.size(), 2);
        QCOMPARE(reports.at(0).at(0).toString(),
                 QStringLiteral("onGetChatMessagesResult messageData->message.isEmpty, secret chat message: 1 sent "
                                "timestamp: 5 server message id: 107"));
        QCOMPARE(reports.at(0).at(1).toByteArray(), QByteArray("sender-107"));
        // The empty message's own sender message id, 107 - 90 = 17.
        QCOMPARE(reports.at(0).at(2).toULongLong(), 17u);
        QCOMPARE(reports.at(1).at(0).toString(),
                 QStringLiteral("Negative unread messages counter, chat id: 42 first message id: 1 counter: -3"));
        QCOMPARE(reports.at(1).at(4).toLongLong(), 42);

        const auto downloads = f.downloads();
        QCOMPARE(downloads.size(), 1);
        const FileForDeviceExInternal2 &item = *downloads.at(0);
        // V4 download ids count in microseconds: the sent time in milliseconds times 1000, here
        // 1700000000000000. The sender message id is 101 - 90 = 11.
        checkLastMessageItem(item, f.api->downloadsPath(), kSent * 1000, "sender-101", 11);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(item.downloadUrl, QStringLiteral("https://files.example.org/1"));
        // The size belongs to the first file alone; the second file's 20 is not added to it.
        QCOMPARE(item.fileSize, 10);
        QCOMPARE(item.files,
                 (Files {{QByteArray("https://files.example.org/1\0x", 29), 10}, {"https://files.example.org/2", 20}}));
        QCOMPARE(blockText(item), QString::fromLatin1(encryptedBody('e').toHex()));
    }

    // With no last message the counters pass through unchanged and the last sender stays 0 with an
    // empty hash. Nothing is handed on, reported or queued.
    void v4ChatWithoutLastMessagesGivesItsCounters()
    {
        ChatStateFixture f;
        QVERIFY(f.initialize());
        QSignalSpy modified(f.api.get(), &Api::callbackModifiedChatsInfo);
        QSignalSpy lastMessages(f.api.get(), &Api::callbackLastMessageReceivedNotify);
        emit f.connection->callbackGetModifiedChatsInfoV4Result(1, 0, QList<Messenger::ChatUserInfoData> {chatV4(42)});
        const auto infos = modifiedChats(modified);
        QCOMPARE(infos.size(), 1);
        QCOMPARE(infos.at(0).unreadMessageCount, 4);
        QCOMPARE(infos.at(0).lastReadMessageId, 100);
        QCOMPARE(infos.at(0).lastMessageSenderMessageId, 0);
        QVERIFY(infos.at(0).lastMessageSenderHash.isEmpty());
        QVERIFY(lastMessages.isEmpty());
        QVERIFY(f.reports->calls().isEmpty());
        QVERIFY(f.downloads().isEmpty());
    }

    // A last message the queue holds already is refused there and leaves no row of its own;
    // its block file is written again all the same.
    void encryptedLastMessageAlreadyQueuedWritesNoFurtherRow_data()
    {
        QTest::addColumn<bool>("v6");
        QTest::newRow("V4") << false;
        QTest::newRow("V6") << true;
    }

    // Sends the same answer twice and expects the first row to survive with its download id
    // unchanged.
    void encryptedLastMessageAlreadyQueuedWritesNoFurtherRow()
    {
        QFETCH(bool, v6);
        ChatStateFixture f;
        QVERIFY(f.initialize());
        auto chat = chatV4(42);
        chat.lastMessages = QList<Messenger::SerializedChatMessageData_v2> {lastMessage(101, encryptedBody('e'), true)};
        const auto item = withLastMessage(itemV6(42), 101, encryptedBody('e'), true);
        const auto answer = [&] {
            if (v6)
                emit f.connection->callbackGetModifiedChatsInfoV6Result(1, 0, {item});
            else
                emit f.connection->callbackGetModifiedChatsInfoV4Result(1, 0,
                                                                        QList<Messenger::ChatUserInfoData> {chat});
        };
        answer();
        const auto first = f.downloads();
        QCOMPARE(first.size(), 1);
        // Spoils the block file between the two answers. Without this the right bytes would still
        // be there from the first answer, and the final check could not show that the file was
        // written again.
        QFile block(first.at(0)->blockDir + QStringLiteral("/1"));
        QVERIFY(block.open(QIODevice::WriteOnly));
        block.write("overwritten");
        // Closing flushes the spoiled bytes now, so that they cannot land on top of what the
        // second answer writes.
        block.close();

        answer();
        const auto second = f.downloads();
        QCOMPARE(second.size(), 1);
        QCOMPARE(second.at(0)->downloadId, first.at(0)->downloadId);
        QCOMPARE(blockText(*second.at(0)), QString::fromLatin1(encryptedBody('e').toHex()));
    }

    // The report's last message and the notification of the same message, whichever comes first:
    // one download of it, whose directory is the only one left.
    void aLastMessageAlsoNotifiedIsDownloadedOnce_data()
    {
        QTest::addColumn<bool>("reportFirst");
        QTest::newRow("report, then notification") << true;
        QTest::newRow("notification, then report") << false;
    }

    // Brings message 101 in by two routes with the same sender, time and body, and checks both the
    // queue and the disk, since a refused second copy could still leave a directory behind.
    void aLastMessageAlsoNotifiedIsDownloadedOnce()
    {
        QFETCH(bool, reportFirst);
        ChatStateFixture f;
        QVERIFY(f.initialize());
        // The sender hash, sender message id and time repeat those of itemV6, so both routes
        // describe one and the same message.
        GetChatMessagesRawResult::MessageData notified;
        notified.messageId = 101;
        notified.senderHash = "bob";
        notified.senderMessageId = 13;
        notified.serializedMessageData = encryptedBody('e');
        notified.sentTimestamp = fromMs(kSent);
        notified.secretChatMessage = true;
        const auto report = [&] {
            emit f.connection->callbackGetModifiedChatsInfoV6Result(
                1, 0, {withLastMessage(itemV6(42), 101, encryptedBody('e'), true)});
        };
        // The notified row is saved once the notifications waiting meanwhile are in.
        const auto notify = [&] {
            emit f.connection->callbackChatMessageNotification(42, notified);
            // Without this the report in the second row would be handled before the notified row
            // was saved, and the order under test would not occur.
            QCoreApplication::processEvents();
        };
        if (reportFirst) {
            report();
            notify();
        } else {
            notify();
            report();
        }
        const auto downloads = f.downloads();
        QCOMPARE(downloads.size(), 1);
        QCOMPARE(downloads.at(0)->serverMessageId, 101);
        // Lists every directory in the downloads folder, so a leftover from the refused copy makes
        // the comparison fail.
        const QStringList dirs = QDir(f.api->downloadsPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(dirs, QStringList {QString::number(downloads.at(0)->downloadId)});
        QCOMPARE(blockText(*downloads.at(0)), QString::fromLatin1(encryptedBody('e').toHex()));
    }

    // Two last messages of one millisecond, in two chats: each keeps its own block directory.
    void lastMessagesOfOneMillisecondKeepTheirOwnDirectories_data()
    {
        QTest::addColumn<bool>("v6");
        QTest::addColumn<qint64>("downloadId");
        // The expected id is that of the first chat's message: 1700000000000000 for V4 and
        // 1700000000000 for V6.
        QTest::newRow("V4, microseconds") << false << kSent * 1000;
        QTest::newRow("V6, milliseconds") << true << kSent;
    }

    // Ids come from the sent time, which both messages share, so the second would collide with the
    // first. The first must keep the time-based id and the second must get another, whose value is
    // left open here.
    void lastMessagesOfOneMillisecondKeepTheirOwnDirectories()
    {
        QFETCH(bool, v6);
        QFETCH(qint64, downloadId);
        ChatStateFixture f;
        QVERIFY(f.initialize());
        if (v6) {
            emit f.connection->callbackGetModifiedChatsInfoV6Result(
                1, 0,
                {withLastMessage(itemV6(42), 101, encryptedBody('a'), true),
                 withLastMessage(itemV6(43), 201, encryptedBody('b'), true)});
        } else {
            auto first = chatV4(42);
            first.lastMessages
                = QList<Messenger::SerializedChatMessageData_v2> {lastMessage(101, encryptedBody('a'), true)};
            auto second = chatV4(43);
            second.lastMessages
                = QList<Messenger::SerializedChatMessageData_v2> {lastMessage(201, encryptedBody('b'), true)};
            emit f.connection->callbackGetModifiedChatsInfoV4Result(1, 0,
                                                                    QList<Messenger::ChatUserInfoData> {first, second});
        }
        auto downloads = f.downloads();
        QCOMPARE(downloads.size(), 2);
        // Sorting by server message id puts 101 before 201, so the checks do not depend on the
        // order in which the queue returns its rows.
        std::sort(downloads.begin(), downloads.end(),
                  [](const auto &a, const auto &b) { return a->serverMessageId < b->serverMessageId; });
        QCOMPARE(downloads.at(0)->downloadId, downloadId);
        QVERIFY(downloads.at(1)->downloadId != downloadId);
        QVERIFY(downloads.at(0)->blockDir != downloads.at(1)->blockDir);
        // The fillers a and b show that neither message has overwritten the other's block.
        QCOMPARE(blockText(*downloads.at(0)), QString::fromLatin1(encryptedBody('a').toHex()));
        QCOMPARE(blockText(*downloads.at(1)), QString::fromLatin1(encryptedBody('b').toHex()));
    }

    // The column kept tells whether chat 42 stays in the report, and lastSender 0 means that no
    // last sender is named. An empty handedOn means no message is passed on. For queuedFiles, 0
    // still expects a queued item, only without files.
    void v6Items_data()
    {
        QTest::addColumn<ModifiedChatsInfoV6Item>("item");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<qint64>("lastSender");
        QTest::addColumn<QByteArray>("handedOn");
        QTest::addColumn<int>("queuedFiles"); // -1: nothing queued

        // Serialized file list with two records, the second of which is damaged or miscounted in
        // later rows.
        const QByteArray files = chatStateData("modified_chats_files.bin");
        auto negative = itemV6(42);
        negative.count1 = -5;
        QTest::newRow("no last message") << itemV6(42) << true << qint64(4) << qint64(0) << QByteArray() << -1;
        QTest::newRow("negative unread count") << negative << true << qint64(0) << qint64(0) << QByteArray() << -1;
        QTest::newRow("clear last message") << withLastMessage(itemV6(42), 103, clearBody("hello"), false) << true
                                            << qint64(4) << qint64(13) << QByteArray("hello") << -1;
        // A service message as last message removes the whole chat from a V6 report, whereas V4
        // keeps the chat and skips only the message. The unread and sender columns are not looked
        // at in this row.
        QTest::newRow("clear service message")
            << withLastMessage(itemV6(42), 103, clearBody("x", "com.zorbel.service.user.joined"), false) << false
            << qint64(4) << qint64(0) << QByteArray() << -1;
        QTest::newRow("encrypted, no files") << withLastMessage(itemV6(42), 101, encryptedBody('e'), true) << true
                                             << qint64(4) << qint64(13) << QByteArray() << 0;
        QTest::newRow("encrypted, two files") << withLastMessage(itemV6(42), 101, encryptedBody('e'), true, files)
                                              << true << qint64(4) << qint64(13) << QByteArray() << 2;
        // Shorter than the header hash every encrypted message begins with: nothing to fetch.
        QTest::newRow("encrypted, shorter than its header hash")
            << withLastMessage(itemV6(42), 101, encryptedBody('e').left(31), true) << true << qint64(4) << qint64(13)
            << QByteArray() << -1;
        // Losing three bytes breaks the second record, yet the first is dropped too: a list is
        // taken whole or not at all. The message itself is still queued, with no files.
        QTest::newRow("encrypted, file list cut short")
            << withLastMessage(itemV6(42), 101, encryptedBody('e'), true, files.left(files.size() - 3)) << true
            << qint64(4) << qint64(13) << QByteArray() << 0;
        // Replaces the leading four-byte count with 2147483647 while the bytes hold two records.
        // The list is refused, and the message is queued without files.
        QTest::newRow("encrypted, file count beyond the bytes") << withLastMessage(
            itemV6(42), 101, encryptedBody('e'), true, QByteArray::fromHex("7fffffff") + files.mid(4))
                                                                << true << qint64(4) << qint64(13) << QByteArray() << 0;
    }

    // Puts the row's item first and an ordinary chat 77 second, then checks the report, the
    // message handed on and the queue in turn.
    void v6Items()
    {
        QFETCH(ModifiedChatsInfoV6Item, item);
        QFETCH(bool, kept);
        QFETCH(qint64, unread);
        QFETCH(qint64, lastSender);
        QFETCH(QByteArray, handedOn);
        QFETCH(int, queuedFiles);
        ChatStateFixture f;
        QVERIFY(f.initialize());
        QSignalSpy modified(f.api.get(), &Api::callbackModifiedChatsInfo);
        QSignalSpy lastMessages(f.api.get(), &Api::callbackLastMessageReceivedNotify);
        emit f.connection->callbackGetModifiedChatsInfoV6Result(1, 0, {item, itemV6(77)});

        // The second chat is always there: a dropped chat takes nobody else with it.
        const auto infos = modifiedChats(modified);
        QCOMPARE(infos.size(), kept ? 2 : 1);
        QCOMPARE(infos.last().chatId, 77);
        if (kept) {
            const ChatChangesInfo &info = infos.at(0);
            QCOMPARE(info.chatId, 42);
            QCOMPARE(info.lastReadMessageId, 100);
            // The item carries no such value, so the field stays 0; V4 fills it.
            QCOMPARE(info.maxReadMessageId, 0);
            QCOMPARE(info.unreadMessageCount, unread);
            QCOMPARE(info.unreadMentionCount, 2);
            QCOMPARE(info.unreadMentionMessageIds, (QList<qint64> {5, 6}));
            QCOMPARE(info.firstMessageId, 1);
            QCOMPARE(info.firstServiceMessageId, QString::fromUtf8("premi\xc3\xa8re"));
            QCOMPARE(info.lastServiceMessageId, QString::fromLatin1("derni\xe8re"));
            // A V6 item has no change time of its own, so the last message time stands in for it,
            // even where the item has no last message.
            QCOMPARE(info.changed, fromMs(kSent));
            QVERIFY(!info.muted);
            QCOMPARE(info.lastMessageSenderMessageId, lastSender);
            QCOMPARE(info.lastMessageSenderHash, lastSender ? QByteArray("bob") : QByteArray());
        }
        // Negative counts are not reported from this answer.
        QVERIFY(f.reports->calls().isEmpty());

        QCOMPARE(lastMessages.size(), handedOn.isEmpty() ? 0 : 1);
        if (!handedOn.isEmpty()) {
            QCOMPARE(lastMessages.at(0).at(0).toULongLong(), 103u);
            const auto message = lastMessages.at(0).at(1).value<DownloadedMessage>();
            QCOMPARE(message.content, handedOn);
            QCOMPARE(message.chatId, 42);
            QCOMPARE(message.serverMessageId, 103);
        }

        const auto downloads = f.downloads();
        QCOMPARE(downloads.size(), queuedFiles < 0 ? 0 : 1);
        if (queuedFiles < 0)
            return;
        const FileForDeviceExInternal2 &download = *downloads.at(0);
        // V6 uses the sent time in milliseconds as download id, without the factor of 1000 that V4
        // applies.
        checkLastMessageItem(download, f.api->downloadsPath(), kSent, "bob", 13);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(download.files.size(), queuedFiles);
        // Without files there is no address to fetch from, so the remaining checks do not apply.
        if (queuedFiles == 0) {
            QVERIFY(download.downloadUrl.isEmpty());
            return;
        }
        // The address ends at the zero byte; the file list keeps the bytes as they came.
        QCOMPARE(download.downloadUrl, QStringLiteral("https://files.example.org/f/1"));
        // Again the first file's size alone; the 77 bytes of the second are not included.
        QCOMPARE(download.fileSize, 1048576);
        QCOMPARE(download.files,
                 (Files {{QByteArray("https://files.example.org/f/1\0junk", 34), 1048576},
                         {"https://files.example.org/f/2", 77}}));
    }

    // Each case in two zones: the start is the same moment wherever the machine is.
    void emptyV6Answer_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("storedMs"); // -1: never set; -2: set to a null time
        QTest::addColumn<quint64>("result");
        QTest::addColumn<int>("infos");
        for (const char *zone : {"UTC", "Europe/Berlin"}) {
            // Adds a row named after the case and the zone and fills the zone column. The
            // reference it returns lets the caller stream in the other three values.
            const auto row = [zone](const char *name) -> QTestData & {
                return QTest::addRow("%s, %s", name, zone) << QByteArray(zone);
            };
            row("at the start") << qint64(-1) << quint64(0) << 1;
            // A stored epoch and a stored null time must both count as the start, just like a time
            // that was never set.
            row("set to the epoch") << qint64(0) << quint64(0) << 1;
            row("set to a null time") << qint64(-2) << quint64(0) << 1;
            // Once a real time is stored, an empty answer means that nothing changed, and the list
            // stays empty.
            row("after a timestamp") << kSent << quint64(0) << 0;
            row("failed at the start") << qint64(-1) << kChatStateModifiedNotSignedIn << 0;
        }
    }

    // Checks when an empty answer yields a single entry that carries only a time, and when it
    // yields none.
    void emptyV6Answer()
    {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, storedMs);
        QFETCH(quint64, result);
        QFETCH(int, infos);
        // Declared before the fixture, so the zone is in force when the API is created and is put
        // back only after the API is gone.
        const TimeZoneScope inZone(zone);
        // Proves that the zone took effect: Berlin was 3600 seconds ahead of UTC at the epoch. On
        // a machine without zone data the test stops here and does not pass by running in UTC
        // twice.
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime).offsetFromUtc(), zone == "UTC" ? 0 : 3600);
        ChatStateFixture f;
        QVERIFY(f.initialize());
        // The marker -1 matches neither branch, so the timestamp keeps the state it has after
        // initialization.
        if (storedMs >= 0)
            f.api->setModifiedChatsInfoTimestamp(fromMs(storedMs));
        else if (storedMs == -2)
            f.api->setModifiedChatsInfoTimestamp(QDateTime());
        QSignalSpy modified(f.api.get(), &Api::callbackModifiedChatsInfo);
        emit f.connection->callbackGetModifiedChatsInfoV6Result(1, result, {});
        // The callback also comes for a failed answer, so a caller waiting for it is not left
        // without a reply.
        QCOMPARE(modified.size(), 1);
        QCOMPARE(modified.at(0).at(0).value<ApiResult>(), result ? ApiResult::ConnectionError : ApiResult::Success);
        const auto got = modifiedChats(modified);
        QCOMPARE(got.size(), infos);
        if (infos) {
            // The moment to ask from next time: one second after the start.
            QCOMPARE(got.at(0).chatId, 0);
            // If the start were read as local midnight, the Berlin rows would give -3599000 ms
            // here and not 1000.
            QCOMPARE(got.at(0).changed, fromMs(1000));
        }
    }

    // The bytes are a four-byte count followed by the records, each behind its own four-byte
    // length, with the high byte first. A count of zero is a valid empty list, but no bytes at all
    // is a failure, because the count itself is missing.
    void fileListReader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("files");
        const QByteArray fixture = chatStateData("modified_chats_files.bin");
        // Skips the count and the first length, four bytes each, and takes the first record's 126
        // bytes without any framing.
        const QByteArray recordOnly = fixture.mid(8, 0x7e);
        QTest::newRow("two files") << fixture << true << 2;
        QTest::newRow("no files") << QByteArray::fromHex("00000000") << true << 0;
        QTest::newRow("nothing") << QByteArray() << false << 0;
        QTest::newRow("count beyond the bytes") << QByteArray::fromHex("00000003") + fixture.mid(4) << false << 0;
        QTest::newRow("second record cut short") << fixture.left(fixture.size() - 1) << false << 0;
        // The length says 125 and exactly 125 bytes follow, so the framing is correct and only the
        // record's own missing last byte can make the reader refuse.
        QTest::newRow("record without its end") << QByteArray::fromHex("00000001"
                                                                       "0000007d")
                + recordOnly.left(0x7d) << false << 0;
        // A length of ffffffff is how QDataStream writes a null byte array, so it must not be
        // taken as a huge size.
        QTest::newRow("null item") << QByteArray::fromHex("00000001"
                                                          "ffffffff")
                                   << false << 0;
        // The length of 3 matches the bytes, so the failure has to come from parsing the record.
        QTest::newRow("item that is no record") << QByteArray::fromHex("00000001"
                                                                       "00000003")
                + "abc" << false << 0;
    }

    void fileListReader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, read);
        QFETCH(int, files);
        QList<Messenger::FileData_v1> got;
        QCOMPARE(readModifiedChatsFiles(bytes, &got), read);
        // After a failure the output list must be empty, even where the first record could be
        // read, as in the row whose second record is cut short.
        QCOMPARE(got.size(), files);
        // Only the intact fixture yields two files; the other rows have no contents to compare.
        if (files != 2)
            return;
        QCOMPARE(got.at(0).fileId, QByteArray("file-1"));
        QCOMPARE(got.at(0).size, 1048576);
        QCOMPARE(got.at(0).metaData.size(), 2);
        QCOMPARE(got.at(0).metaData.at(0).value, QByteArray("report.pdf"));
        QCOMPARE(got.at(1).url, QByteArray("https://files.example.org/f/2"));
        QVERIFY(got.at(1).metaData.isEmpty());
    }
};

// The generated moc file is included below because a class with Q_OBJECT is defined in this source
// file and not in a header.
ZORBEL_TEST(TstSendReceiveChatStateModified)
#include "tst_send_receive_chat_state_modified.moc"
