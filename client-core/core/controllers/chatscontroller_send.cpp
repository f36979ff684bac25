#include "core/controllers/chatscontroller.h"

#include "core/cryptocontainer/cryptocontainer_interface.h"
#include "core/cryptocontainer/file_generated_interface.h"
#include "core/models/chats/chat_info_interface.h"
#include "core/models/chats/chatsmodel_interface.h"
#include "core/models/contacts/contactsmodel_interface.h"
#include "core/platform_interface.h"
#include "core/types/account_model_internal_interface.h"

#include <QDateTime>
#include <QFile>

namespace CoreApi {

namespace {

// The operation's own signature opens each of its lines, as the application's logs have always
// shown it.
const char kSendV3[] = "virtual void CoreApi::ChatsController::sendChatMessageV3(qint64, const QString &, const "
                       "CoreApi::SendOptions &, CoreApi::ChatsGeneratedInterface::ChatSendMessageResultDelegate)";

const QString kTextMimeType = QStringLiteral("com.zorbel.textmessage");
const QByteArray kVoiceMimeType = QByteArrayLiteral("com.zorbel.voicemessage");
const QByteArray kImageMimeType = QByteArrayLiteral("com.zorbel.imagemessage");
// An image the container holds no thumbnail for goes as a plain file of bytes.
const QByteArray kThumbnaillessImageMimeType = QByteArrayLiteral("application/octet-stream");
const QString kStickerMimeType = QStringLiteral("com.zorbel.stickermessage");
const QString kContactMimeType = QStringLiteral("com.zorbel.contactmessage");

const QString kSendLogsCommand = QStringLiteral("/sendLogs");
const QString kDebugCrashCommand = QStringLiteral("/produceDebugCrashNative");
const QString kSessionLogsText = QStringLiteral("Current session logs");

using SendResult = UserMessagesModelInterface::SendResult;

// The model's answer to an image send, as the public API answers it.
ChatImageMessageV3Result imageSendAnswer(SendResult result)
{
    switch (result) {
    case SendResult::Sent:
        return ChatImageMessageV3Result::Ok;
    case SendResult::NoUsableResizes:
        return ChatImageMessageV3Result::InvalidResizes;
    case SendResult::NoMessage:
    case SendResult::NotStored:
    case SendResult::ForwardedMessageGone:
        break;
    }
    return ChatImageMessageV3Result::UnknownError;
}

} // namespace

void ChatsController::sendChatMessage(qlonglong chatId, QString messageText)
{
    sendChatMessageV2(chatId, messageText, QByteArray(), 0);
}

void ChatsController::sendChatMessageV2(qlonglong chatId, QString messageText, QByteArray textEntities,
                                        qlonglong replyToMessageId)
{
    SendOptions options;
    options.textEntities = textEntities;
    options.replyToMessageId = replyToMessageId;
    options.generatePreview = true;
    sendChatMessageV3(chatId, messageText, options, ChatSendMessageResultDelegate());
}

void ChatsController::sendChatMessageV3(qint64 chatId, const QString &messageText, const SendOptions &options,
                                        ChatSendMessageResultDelegate delegate)
{
    // Queued behind the calls already waiting on this thread, so a burst of texts lands in the
    // one batch; texts that come while it is stored wait for the next.
    if (queuedTexts_.isEmpty())
        QMetaObject::invokeMethod(this, &ChatsController::storeQueuedTexts, Qt::QueuedConnection);
    queuedTexts_.append({chatId, messageText, options, std::move(delegate)});
}

void ChatsController::storeQueuedTexts()
{
    QList<QueuedText> texts;
    texts.swap(queuedTexts_);
    QList<TextAnswer> answers;
    answers.reserve(texts.size());
    int answered = 0;
    bool batch = false;
    const auto answerStored = [&] {
        if (batch && !messagesModel_->endSendBatch()) {
            qCWarning(lcChatsController).noquote() << objectName() << QLatin1String(kSendV3) << "the commit of"
                                                   << answers.size() - answered << "texts failed";
            for (int index = answered; index < answers.size(); ++index) {
                if (answers.at(index).result == SendMessageResult::Ok)
                    answers[index] = TextAnswer();
            }
        }
        batch = false;
        for (; answered < answers.size(); ++answered)
            texts[answered].delegate.callOnce(answers.at(answered).result, answers.at(answered).messageId);
    };
    for (const QueuedText &text : qAsConst(texts)) {
        // A command writes container files of its own, each its own transaction: it stands apart.
        if (isDeviceCommand(text.text)) {
            answerStored();
            answers.append(storeText(text));
            answerStored();
            continue;
        }
        // Without a batch each text commits on its own, as a single text would.
        if (!batch)
            batch = messagesModel_->beginSendBatch();
        answers.append(storeText(text));
    }
    answerStored();
}

ChatsController::TextAnswer ChatsController::storeText(const QueuedText &queued)
{
    const qint64 chatId = queued.chatId;
    const QString &messageText = queued.text;
    const SendOptions &options = queued.options;
    const QString signature = QLatin1String(kSendV3);
    if (!chatExists(chatId)) {
        qCDebug(lcChatsController).noquote() << objectName() << signature << "invalid chatId" << chatId;
        return {SendMessageResult::InvalidChatId, 0};
    }
    if (specialMessageProcessing(chatId, messageText))
        return {SendMessageResult::NotSent, 0};
    if (userExcludedFrom(chatId)) {
        qCWarning(lcChatsController).noquote()
            << objectName() << signature << "Message not sent: user role == Excluded";
        return {SendMessageResult::UserExcluded, 0};
    }
    if (options.replyToMessageId != 0) {
        qint64 replyChatId = 0;
        if (messagesModel_->getMessageChatId(options.replyToMessageId, replyChatId)
            != UserMessagesModelInterface::Done) {
            qCWarning(lcChatsController).noquote()
                << objectName() << signature << "invalid replyToMessageId" << options.replyToMessageId;
            return {SendMessageResult::InvalidReplyToMessageId, 0};
        }
        if (replyChatId != chatId) {
            qCWarning(lcChatsController).noquote()
                << objectName() << signature << "replyToMessageId does not belong to the target chat";
            return {SendMessageResult::InvalidReplyToMessageId, 0};
        }
    }
    qint64 messageId = 0;
    const SendResult result = messagesModel_->sendChatMessage(chatId, messageText, kTextMimeType, options, &messageId);
    if (result != SendResult::Sent) {
        qCWarning(lcChatsController).noquote()
            << objectName() << signature << "failed, chatId=" << chatId << ", result=" << result;
        return {SendMessageResult::NotSent, 0};
    }
    return {SendMessageResult::Ok, messageId};
}

bool ChatsController::isDeviceCommand(const QString &text)
{
    return text == kSendLogsCommand || text == kDebugCrashCommand;
}

bool ChatsController::specialMessageProcessing(long long chatId, const QString &text)
{
    if (text == kSendLogsCommand) {
        // The copy holds the session's log and the account's credential origin: it goes only to the
        // user's own devices.
        if (chatInfo_ && chatInfo_->isChatPrivate(chatId))
            sendSessionLogs(chatId);
        else
            qCWarning(lcChatsController).noquote() << objectName() << "specialMessageProcessing"
                                                   << "session logs go to the private chat only, chatId=" << chatId;
        return true;
    }
    if (text == kDebugCrashCommand) {
        // A debugging command of the crash reports; this build makes no crash of its own.
        qCDebug(lcChatsController).noquote() << objectName() << "BreakPad: /produceDebugCrashNative";
        return true;
    }
    return false;
}

void ChatsController::sendSessionLogs(qint64 chatId)
{
    QString name = QStringLiteral("/logs_");
    if (accountModel_) {
        const QString origin = accountModel_->currentCredOrigin();
        if (!origin.isEmpty())
            name += origin + QLatin1Char('_');
    }
    name += QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd-hh:mm:ss")) + QStringLiteral(".txt");
    if (!platform_)
        return;
    QByteArray logs;
    {
        QFile logFile(platform_->pathForLogFile());
        if (!logFile.exists() || !logFile.open(QIODevice::ReadOnly))
            return;
        logs = logFile.readAll();
    }
    if (logs.isEmpty() || !cryptoContainer_)
        return;
    std::unique_ptr<FileGeneratedInterface> file = cryptoContainer_->getFileDescriptor(name);
    if (!file || file->openForWriteWithUniqueName() != FileSuccess || file->write(logs) != FileSuccess)
        return;
    // Closed before the send reads its size; the container may have made the name unique.
    file->close();
    sendChatMessageWithFile(chatId, file->fileName(), kSessionLogsText);
}

ContentFileInfo ChatsController::fileContent(const QString &fileName)
{
    ContentFileInfo content;
    content.contentFileName = fileName;
    content.contentFileSize = cryptoContainer_->getFileSize(fileName).value;
    content.fileMimeType = cryptoContainer_->getFileType(fileName).value.toUtf8();
    content.thumbnail = cryptoContainer_->getThumbnail(fileName);
    content.thumbnailId = cryptoContainer_->getThumbnailId(fileName);
    return content;
}

ContentFileInfo ChatsController::voiceContent(const QString &fileName)
{
    ContentFileInfo content;
    content.contentFileName = fileName;
    content.fileMimeType = kVoiceMimeType;
    return content;
}

ContentFileInfo ChatsController::imageContent(const QString &fileName)
{
    ContentFileInfo content = fileContent(fileName);
    content.fileMimeType = content.thumbnail.isEmpty() ? kThumbnaillessImageMimeType : kImageMimeType;
    return content;
}

bool ChatsController::sendContent(const char *operation, qint64 chatId, const QString &text,
                                  const ContentFileInfo &content, qint64 replyToMessageId)
{
    const SendResult result = messagesModel_->sendChatMessageWithContent(chatId, text, content, 0, replyToMessageId);
    if (result != SendResult::Sent)
        qCWarning(lcChatsController).noquote()
            << objectName() << QLatin1String(operation) << "failed, chatId=" << chatId << ", result=" << result;
    return result == SendResult::Sent;
}

void ChatsController::sendDataAsText(const char *operation, qint64 chatId, const QString &text, const QString &mimeType,
                                     qint64 replyToMessageId)
{
    SendOptions options;
    options.replyToMessageId = replyToMessageId;
    const SendResult result = messagesModel_->sendChatMessage(chatId, text, mimeType, options, nullptr);
    if (result != SendResult::Sent)
        qCWarning(lcChatsController).noquote()
            << objectName() << QLatin1String(operation) << "failed, chatId=" << chatId << ", result=" << result;
}

void ChatsController::sendChatMessageWithFile(qlonglong chatId, QString fileName, QString messageText)
{
    if (!mayPostInto(chatId, "sendChatMessageWithFile"))
        return;
    sendContent("sendChatMessageWithFile", chatId, messageText, fileContent(fileName), 0);
}

void ChatsController::sendChatVoiceMessage(qlonglong chatId, QString fileName, QString messageText)
{
    if (!mayPostInto(chatId, "sendChatVoiceMessage"))
        return;
    sendContent("sendChatVoiceMessage", chatId, messageText, voiceContent(fileName), 0);
}

void ChatsController::sendChatImageMessage(qlonglong chatId, QString fileName, QString messageText)
{
    if (!mayPostInto(chatId, "sendChatImageMessage"))
        return;
    sendContent("sendChatImageMessage", chatId, messageText, imageContent(fileName), 0);
}

QList<ResizeInfoForSend> ChatsController::getNeededImageResizes(qlonglong chatId, QString fileName,
                                                                SendImageFormat format, bool hasAlpha, int width,
                                                                int height, qlonglong size, qint8 bits)
{
    QList<ResizeInfoForSend> resizes;
    if (!chatExists(chatId)) {
        qCWarning(lcChatsController).noquote()
            << objectName() << "getNeededImageResizes unexist chat, chatId=" << chatId;
        return resizes;
    }
    ContentImageInfo image;
    image.fileName = fileName;
    image.format = format;
    image.hasAlpha = hasAlpha;
    image.width = width;
    image.height = height;
    image.size = size;
    image.bits = bits;
    messagesModel_->getNeededImageResizes(chatId, image, resizes);
    return resizes;
}

ChatImageMessageV3Result ChatsController::sendChatImageMessageV3(qlonglong chatId, QString fileName,
                                                                 QString messageText, qlonglong replyToMessageId,
                                                                 QList<ResizeInfoForSend> resizes)
{
    if (!chatExists(chatId))
        return ChatImageMessageV3Result::InvalidChatId;
    // The answer has no value of its own for an excluded user; the warning says why.
    if (!mayPostInto(chatId, "sendChatImageMessageV3"))
        return ChatImageMessageV3Result::UnknownError;
    return imageSendAnswer(
        messagesModel_->sendChatImageMessage(chatId, messageText, fileName, resizes, 0, replyToMessageId));
}

void ChatsController::sendChatSticker(qlonglong chatId, QString stickerData)
{
    if (!mayPostInto(chatId, "sendChatSticker"))
        return;
    sendDataAsText("sendChatSticker", chatId, stickerData, kStickerMimeType, 0);
}

void ChatsController::sendChatContactMessage(qlonglong chatId, qlonglong contactId)
{
    if (!mayPostInto(chatId, "sendChatContactMessage"))
        return;
    QByteArray hash;
    if (contactsModel_->getContactHash(contactId, hash) != ContactsModelInterface::LookupResult::Found) {
        qCWarning(lcChatsController).noquote()
            << objectName() << "sendChatContactMessage unexist contact, contactId=" << contactId;
        return;
    }
    sendDataAsText("sendChatContactMessage", chatId, QString::fromLatin1(hash.toHex()), kContactMimeType, 0);
}

void ChatsController::sendChatScreenshotTaken(qlonglong chatId)
{
    chatsModel_->sendChatScreenshotTaken(chatId);
}

} // namespace CoreApi
