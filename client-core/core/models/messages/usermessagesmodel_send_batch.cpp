#include "core/models/messages/usermessagesmodel.h"

// Texts that queue share one commit. The batch is the storage's message pack: inside it each
// send's own begin and commit do nothing and a failed send undoes only its own statements, so one
// commit at the end keeps every text that was stored, or, should it fail, none of them.

bool UserMessagesModel::beginSendBatch()
{
    if (sendBatch_ || !localMessagesStorage_->beginProcessingMessagePack())
        return false;
    sendBatch_.emplace();
    return true;
}

bool UserMessagesModel::endSendBatch()
{
    if (!sendBatch_)
        return false;
    const QList<QPair<qint64, qint64>> sent = *sendBatch_;
    sendBatch_.reset();
    if (localMessagesStorage_->endProcessingMessagePack()) {
        for (const auto &message : sent)
            emit callbackMessageAdded(message.first, message.second);
        return true;
    }
    // As for a single send whose commit fails: the service holds the uploads in memory only, the
    // texts go out but are not kept here.
    qCWarning(lcUserMessagesModel).noquote() << logName() << "endSendBatch, commit failed, texts:" << sent.size();
    localMessagesStorage_->rollbackTransaction();
    for (const auto &message : sent)
        removeMessage(message.second);
    return false;
}

void UserMessagesModel::announceSent(qint64 chatId, qint64 id)
{
    if (sendBatch_)
        sendBatch_->append({chatId, id});
    else
        emit callbackMessageAdded(chatId, id);
}
