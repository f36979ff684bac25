/*
 * Builds the benchmark's profile in two steps that must run in this order. Two headless clients
 * first sign up and exchange one text, which leaves a real chat with one stored message. Once both
 * have quit, the profile's container is opened directly and that message serves as the template
 * for the added rows: its contact, sender hash, time and server id are copied or counted up from.
 * The path and chat id in BenchProfile carry the result of the first step into the second.
 */
#include "desktop_bench_profile.h"

#include "desktop_bench_media.h"

#include "platform/platform_interface_linux.h"
#include "services/container_service.h"

#include "core/cryptocontainer/cryptocontainer.h"
#include "core/storages/chats_local_storage.h"
#include "core/storages/local_messages_storage.h"

namespace {

constexpr int kAnswerMs = 60000;
// Rows stored per transaction: 2500 messages make three packs, starting at n = 1, 1001 and 2001,
// the last of 500 rows.
constexpr int kPack = 1000;
// Far past any sender message id the peer's own client gives out.
constexpr qint64 kSenderIdBase = 1000000;

const QString kPassword = QStringLiteral("Bench1pass");

} // namespace

BenchProfile signedUpProfile(const QString &path, const QString &peerPath, quint16 servicePort, QString &error)
{
    using zorbel::test::E2eClient;
    using zorbel::test::op;
    // Stays empty until the very end, so each early return hands back the empty path that means
    // failure.
    BenchProfile profile;
    E2eClient peer(QStringLiteral("benchpeer"), peerPath);
    E2eClient user(QStringLiteral("benchuser"), path);
    if (peer.start(servicePort, kAnswerMs).isEmpty()
        || peer.signUp(QStringLiteral("benchpeer"), kPassword, kAnswerMs) != 0) {
        error = QStringLiteral("benchpeer: ") + peer.errorText();
        return profile;
    }
    // Must succeed before the peer's openChat() below, which names this account.
    if (user.start(servicePort, kAnswerMs).isEmpty()
        || user.signUp(QStringLiteral("benchuser"), kPassword, kAnswerMs) != 0) {
        error = QStringLiteral("benchuser: ") + user.errorText();
        return profile;
    }
    // This id belongs to the peer's own profile. The one kept for benchuser is read from the
    // message it receives, as local chat ids are per profile.
    const qint64 peerChat = peer.openChat(QStringLiteral("benchuser"));
    if (peerChat == 0
        || peer.command(
                   op("send",
                      {{QStringLiteral("chat"), double(peerChat)}, {QStringLiteral("text"), QStringLiteral("hello")}}))
               .isEmpty()) {
        error = QStringLiteral("benchpeer's text: ") + peer.errorText();
        return profile;
    }
    const QJsonObject hello = user.takeMessage(true, kAnswerMs);
    // Kept as a double because it goes straight back into JSON, whose numbers Qt holds as doubles.
    const double helloId = hello.value(QStringLiteral("id")).toDouble();
    // The default of -1 makes a reply without a result count as a failure, since just 0 passes.
    if (hello.isEmpty()
        || user.command(op("mark_read", {{QStringLiteral("message"), helloId}}))
                .value(QStringLiteral("result"))
                .toInt(-1)
            != 0) {
        error = QStringLiteral("benchuser did not read the text: ") + user.errorText();
        return profile;
    }
    if (!user.quit() || !peer.quit()) {
        error = QStringLiteral("a client did not quit");
        return profile;
    }
    // Filled in after both clients have quit, so a non-empty path also tells the caller that the
    // container is free to be opened.
    profile.path = path;
    profile.chatId = qint64(hello.value(QStringLiteral("chat")).toDouble());
    profile.newestText = QStringLiteral("hello");
    return profile;
}

bool growChat(BenchProfile &profile, int count, QString &error)
{
    const QString file
        = PlatformInterfaceLinux(profile.path).getApplicationDirectory() + QStringLiteral("/container.bin");
    const auto container = std::make_shared<CoreApi::CryptoContainer>(nullptr, nullptr, file);
    container->openContainer(file, ContainerService::defaultPassword());
    QSqlDatabase database = container->getSqlDatabase();
    if (!database.isOpen()) {
        error = QStringLiteral("the container did not open: ") + file;
        return false;
    }
    // The block below bounds the lifetime of both storage objects: they work on this database and
    // are destroyed before closeDB() runs.
    bool grown = false;
    {
        LocalMessagesStorage storage(nullptr, database, container, nullptr);
        QList<LocalMessagesStorage::MessagePtr> messages;
        if (!storage.initialize() || !storage.getChatMessages(profile.chatId, 0, 10, messages)) {
            error = QStringLiteral("the chat's messages cannot be read");
        } else {
            // There is no break, so the last match is kept; the chat is expected to hold one such
            // text. A server id above 0 is required because the ids of the added rows and the read
            // pointer are counted from it.
            LocalMessagesStorage::MessagePtr first;
            for (const auto &message : qAsConst(messages)) {
                if (message->type == CoreApi::MessageType::Incoming && message->serverMessageId > 0)
                    first = message;
            }
            grown = first != nullptr;
            if (!first)
                error = QStringLiteral("the chat holds no incoming text");
            // Written before any row, since the rows below store these ContentFileInfo values and
            // are marked as available at once.
            BenchAttachments attachments;
            if (grown && !writeBenchAttachments(*container, profile.chatId, attachments, error))
                grown = false;
            // `grown` guards both loops, so the first row that fails ends the growth. The pack it
            // belongs to is still committed, which means that a false result can leave a partly
            // grown chat behind.
            for (int from = 1; grown && from <= count; from += kPack) {
                storage.beginTransaction();
                for (int n = from; grown && n < from + kPack && n <= count; ++n) {
                    LocalMessagesStorageInterface::_MessageData data;
                    data.chatId = profile.chatId;
                    data.contactId = first->contactId;
                    data.type = CoreApi::MessageType::Incoming;
                    const BenchAttachment kind = attachmentOf(n);
                    if (kind == BenchAttachment::None)
                        data.text = QStringLiteral("message %1").arg(n);
                    // Time and both ids rise with n, which keeps the rows unique and in order: n =
                    // 3 gets the first text's time plus 3 ms, sender id 1000003 and the first
                    // server id plus 3.
                    data.dateTime = first->dateTime.addMSecs(n);
                    data.senderHash = first->senderHash;
                    data.senderMessageId = kSenderIdBase + n;
                    data.serverMessageId = first->serverMessageId + n;
                    qint64 id = 0;
                    qint64 thumbnailId = 0;
                    // A received attachment that was fetched: its file is in the container.
                    grown = kind == BenchAttachment::None
                        ? storage.addNewMessage(data, id, false)
                        : storage.addNewMessageWithContent(data, attachments.of(kind), id, thumbnailId, false)
                            && storage.updateContentState(data.senderMessageId, data.senderHash, data.dateTime,
                                                          CoreApi::MessageContentState::Available);
                }
                storage.commitTransaction();
            }
            // The pointer passed next, first server id plus count, is the server id of the last
            // row added, so it covers the whole range.
            QList<qint64> read;
            if (grown
                && !storage.updateReadStatusWithReadPtr(profile.chatId, QByteArray(), first->serverMessageId + count,
                                                        read, CoreApi::MessageType::Incoming)) {
                grown = false;
                error = QStringLiteral("the texts were not marked read");
            } else if (!grown && error.isEmpty()) {
                // Reached with an empty `error` when a row failed in the loop, as the earlier
                // failures set their own text. The caller should therefore pass `error` in empty.
                error = QStringLiteral("a text was not stored");
            }
            // The chat's own record of how far it is read, which the core opens a chat by.
            ChatsLocalStorage chats(nullptr, database);
            if (grown
                && (!chats.initialize()
                    || !chats.setChatLastReadMessage(profile.chatId, first->serverMessageId + count))) {
                grown = false;
                error = QStringLiteral("the chat's read pointer was not moved");
            }
            // Relies on the last row being a text, so `count` should not end in 8: an attachment
            // row gets no text, and a search for this string would then find nothing.
            if (grown)
                profile.newestText = QStringLiteral("message %1").arg(count);
        }
    }
    container->closeDB();
    return grown;
}
