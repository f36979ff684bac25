#include "core/models/messages/usermessagesmodel.h"

#include "core/models/chats/chat_info_interface.h"
#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/models/messages/message_mime_type_names.h"
#include "core/models/messages/received_message_fields.h"
#include "core/utils/config/config.h"
#include "core/utils/text/text_entity_utils.h"

#include <QMutexLocker>
#include <QTimer>
#include <QUrl>

// The incoming road: notifications collected into packs while more downloads are queued, each pack
// stored in one transaction, and the dispatch of each received message.

namespace {

const QByteArray kVoiceMessage = QByteArrayLiteral("com.zorbel.voicemessage");
const QString kServicePrefix = QStringLiteral("com.zorbel.service");
constexpr int kPackSize = 100;

// Types that make or announce the group chat itself, and so cannot wait for it.
bool makesGroupChat(const QString &mimeType)
{
    static const QStringList types {
        QStringLiteral("com.zorbel.service.groupchat.created"),
        QStringLiteral("com.zorbel.service.groupchat.created.v4"),
        QStringLiteral("com.zorbel.service.groupchat.youareadded.v3"),
        QStringLiteral("com.zorbel.service.groupchat.closed.v2"),
    };
    return types.contains(mimeType);
}

} // namespace

void UserMessagesModel::onMessageReceivedNotify(qulonglong msgId, const CoreApi::ApiV2::DownloadedMessage &message,
                                                bool haveMore)
{
    Q_UNUSED(msgId)
    const qint64 serverChatId = received::serverChatId(message);
    qCDebug(lcUserMessagesModel).noquote() << logName() << "onMessageReceivedNotify"
                                           << "server chatId:" << serverChatId << message.mimeType;
    if (serverChatId == 0 && contactIdHashConverter_->isContactBlocked(message.senderHash)) {
        qCDebug(lcUserMessagesModel).noquote()
            << logName() << "onMessageReceivedNotify message from blocked contact received, senderHash="
            << message.senderHash.toHex();
        reportSettled({received::serverMessageId(message)});
        return;
    }

    if (message.mimeType == kVoiceMessage) {
        const SenderKey key(message.senderHash, received::senderMessageId(message));
        if (!received::full(message) && !isFetchedOnArrival(message)) {
            // The sender chose the address: only the service's own hosts are asked on their own.
            qCWarning(lcUserMessagesModel).noquote()
                << logName() << "onMessageReceivedNotify"
                << "voice message stored without its content, not a service host:" << QUrl(message.downloadUrl).host();
        } else if (!received::full(message)) {
            qCDebug(lcUserMessagesModel).noquote()
                << logName() << "onMessageReceivedNotify"
                << "request full voice message " << received::encryptedFileSize(message);
            pendingVoiceMessages_.insert(key, message);
            qint64 localChatId = 0;
            if (const auto chatInfo = chatInfo_.get()) {
                bool created = false;
                localChatId = serverChatId != 0 ? chatInfo->getGroupChatId(serverChatId)
                                                : chatInfo->getSingleChatId(message.senderHash, created);
            }
            messageSendReceiverApi_->requestReceiveFullMessage(received::metaInfo(message, localChatId));
            return;
        }
        pendingVoiceMessages_.remove(key);
    }

    // One that completes a content download moves or links its file in the container, whose
    // file operations take transactions of their own and so fail inside a pack's: what waits
    // goes first, in its own pack, and this one on its own after it.
    if (received::full(message)) {
        stopPackTimer();
        processPack(false);
        packInProgress_ = haveMore;
        if (processMessage(0, message, false))
            reportSettled({received::serverMessageId(message)});
        return;
    }

    if (haveMore) {
        packInProgress_ = true;
        receivedPack_.append(message);
        if (receivedPack_.size() >= kPackSize) {
            stopPackTimer();
            processPack(false);
        } else if (packTimer_ && !packTimer_->isActive()) {
            packTimer_->start(packIntervalMs_);
        }
        return;
    }

    stopPackTimer();
    // A message on its own is a pack of one: its row and statuses land in one transaction, and
    // the service lets go of it once that is on disk.
    receivedPack_.append(message);
    processPack(true);
}

void UserMessagesModel::reportSettled(const QList<qint64> &serverMessageIds)
{
    if (!serverMessageIds.isEmpty())
        messageSendReceiverApi_->messagesStored(serverMessageIds);
}

bool UserMessagesModel::isFetchedOnArrival(const DownloadedMessage &message)
{
    const QUrl url(message.downloadUrl);
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && Config::isServiceHost(url.host());
}

void UserMessagesModel::onDownloadGivenUp(qlonglong serverChatId, qulonglong serverMessageId,
                                          const QByteArray &senderHash)
{
    qint64 chatId = 0;
    if (const auto chatInfo = chatInfo_.get()) {
        bool created = false;
        chatId = serverChatId != 0 ? chatInfo->getGroupChatId(serverChatId)
                                   : chatInfo->getSingleChatId(senderHash, created);
    }
    qCWarning(lcUserMessagesModel).noquote() << logName() << "onDownloadGivenUp"
                                             << "received message lost, chat:" << chatId
                                             << "server chat:" << serverChatId << "server message:" << serverMessageId;
    emit callbackReceivedMessageLost(chatId, serverMessageId);
}

void UserMessagesModel::stopPackTimer()
{
    if (packTimer_)
        packTimer_->stop();
}

void UserMessagesModel::onLastMessageReceivedNotify(qulonglong msgId, const CoreApi::ApiV2::DownloadedMessage &message)
{
    Q_UNUSED(msgId)
    const qint64 serverChatId = received::serverChatId(message);
    qCDebug(lcUserMessagesModel).noquote() << logName() << "UserMessagesModel::onLastMessageReceivedNotify"
                                           << "serverChatId:" << serverChatId;
    const auto chatInfo = chatInfo_.get();
    if (chatInfo && chatInfo->getGroupChatId(serverChatId) != 0) {
        chatMessageReceived(message, false, nullptr);
        return;
    }
    unknownGroupChatMessages_.insert(serverChatId, qMakePair(message, false));
    emit callbackMessageFromUnknownGroupChat(serverChatId);
}

void UserMessagesModel::processPack(bool lastPack)
{
    QMutexLocker locker(&packMutex_);
    if (receivedPack_.isEmpty())
        return;
    const QList<DownloadedMessage> pack = receivedPack_;
    localMessagesStorage_->beginProcessingMessagePack();
    localMessagesStorage_->beginTransaction();
    packInProgress_ = true;
    QList<qint64> settled;
    for (int i = 0; i < pack.size(); ++i) {
        if (lastPack && i == pack.size() - 1)
            packInProgress_ = false;
        if (processMessage(0, pack.at(i), true))
            settled.append(received::serverMessageId(pack.at(i)));
    }
    localMessagesStorage_->commitTransaction();
    // The service lets go of the pack's downloads in the pack's own commit: a kill before it keeps
    // both the downloads and nothing of the pack, one after it neither, so a message is neither
    // lost nor stored twice, and it costs no commit of its own.
    reportSettled(settled);
    localMessagesStorage_->endProcessingMessagePack();
    receivedPack_.clear();
}

bool UserMessagesModel::processMessage(quint64 msgId, const DownloadedMessage &message, bool inPack)
{
    Q_UNUSED(msgId)
    Q_UNUSED(inPack)
    const QString mimeType = QString::fromUtf8(message.mimeType);
    const qint64 serverChatId = received::serverChatId(message);
    const qint64 senderMessageId = received::senderMessageId(message);
    const QList<QByteArray> &receivers = received::receiverLogins(message);
    if (serverChatId == 0 && message.senderHash == contactIdHashConverter_->getMyHash() && receivers.size() != 1)
        qCWarning(lcUserMessagesModel).noquote()
            << logName() << "processMessage, single chat message, but receiverLogins.size()==" << receivers.size();

    MessagePtr existing = getMessageBySenderMessageId(message.senderHash, senderMessageId);
    // A push placeholder is replaced by the message itself, as a page replaces it.
    const bool replaceable = existing && existing->pushFlag1 && existing->content.fileMimeType != kRemovedHidden;
    if (!existing || replaceable) {
        const auto chatInfo = chatInfo_.get();
        if (!existing && serverChatId != 0 && !makesGroupChat(mimeType)
            && (!chatInfo || chatInfo->getGroupChatId(serverChatId) == 0)) {
            // Newest in front: they are replayed in that order when the chat exists.
            unknownGroupChatMessages_.insert(serverChatId, qMakePair(message, true));
            emit callbackMessageFromUnknownGroupChat(serverChatId);
            return false;
        }
        if (mimeType.startsWith(kServicePrefix)) {
            processServiceMessage(message, false, true);
            return true;
        }
        chatMessageReceived(message, existing, true, nullptr);
        // By the pair it was stored under: an own message from another device must not find the
        // partner's message of the same number.
        existing = getMessageBySenderMessageId(message.senderHash, senderMessageId);
        if (existing && chatInfo) {
            const bool own = existing->contactId == contactIdHashConverter_->getMyId();
            const bool read = existing->deliveryStatus == CoreApi::MessageDeliveryStatus::Read;
            if ((own || read) && chatInfo->isChatPrivate(existing->chatId))
                setDeliveryStatus(existing, CoreApi::MessageDeliveryStatus::Read);
            else if (!own && !read)
                setMessageReadStatus(existing->id, false);
        }
    }
    // Only a message with content has a download to complete.
    if (received::full(message) && existing && CoreApi::haveContent(QString::fromUtf8(existing->content.fileMimeType)))
        completeContent(message, existing);
    return bool(existing);
}

void UserMessagesModel::processServiceMessage(const DownloadedMessage &message, bool unused, bool announce)
{
    Q_UNUSED(unused)
    qCDebug(lcUserMessagesModel).noquote()
        << logName() << "processServiceMessage" << message.mimeType << message.serviceMessageId;
    bool handled = true;
    serviceMessageHelper_.processServiceMessage(message, &handled, true, announce, true);
}
